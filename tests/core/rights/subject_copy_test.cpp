// A copy of one person's data: every record of the person, and nothing of a namesake left out, with
// the audit rows that name those records; both files or neither; the copy itself on the trail. On
// both stores (TestServer).
#include "core/audit/Audit.h"
#include "core/rights/SubjectCopy.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "support/PdfProbe.h"
#include "support/SubjectFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {
QJsonObject readJson(const QString& dir) {
  QFile f(QDir(dir).filePath(SubjectCopy::jsonName()));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return QJsonDocument::fromJson(f.readAll()).object();
}

class SubjectCopyTest : public ::testing::TestWithParam<StoreKind> {};
}  // namespace

TEST_P(SubjectCopyTest, HoldsEveryRecordOfThePersonAndNothingOfANamesake) {
  TestStore kept(GetParam());
  const qint64 a = storeSubject(QStringLiteral("张三"), QStringLiteral("男"), QStringLiteral("30"),
                                QStringLiteral("2024.05.01"), QStringLiteral("北京市"));
  const qint64 other = storeSubject(QStringLiteral("张三"), QStringLiteral("男"), QStringLiteral("52"),
                                    QStringLiteral("2024.06.01"), QStringLiteral("广州市"));
  const qint64 b = storeSubject(QStringLiteral(" 张三 "), QStringLiteral("男"), QStringLiteral("31"),
                                QStringLiteral("2025.05.02"), QStringLiteral("北京市"), false);
  storeSubject(QStringLiteral("张三"), QStringLiteral("女"), QStringLiteral("30"), QStringLiteral("2024.05.01"),
               QStringLiteral("北京市"));
  ASSERT_TRUE(Audit::record(Audit::Action::ReportOpened, {a}));
  ASSERT_TRUE(Audit::record(Audit::Action::ReportOpened, {other}));
  ASSERT_TRUE(Audit::record(Audit::Action::Export, {a, other, b}, QStringLiteral("CSV")));

  QString error;
  const auto all = SubjectCopy::candidates(QStringLiteral("张三"), QStringLiteral("男"), &error);
  ASSERT_TRUE(all) << error.toStdString();
  ASSERT_EQ(all->size(), 3);
  EXPECT_FALSE(SubjectCopy::onePerson(*all)) << "two addresses: the operator chooses";
  const QList<SubjectCopy::Candidate> born = SubjectCopy::bornIn(*all, 1994);
  ASSERT_EQ(born.size(), 2);
  EXPECT_TRUE(SubjectCopy::onePerson(born));

  QTemporaryDir out;
  ASSERT_TRUE(SubjectCopy::write({a, b}, out.path(), &error)) << error.toStdString();
  const QJsonObject copy = readJson(out.path());
  const QJsonArray records = copy.value(QStringLiteral("记录")).toArray();
  ASSERT_EQ(records.size(), 2);
  EXPECT_EQ(records[0].toObject().value(QStringLiteral("编号")).toInteger(), a);
  EXPECT_EQ(records[1].toObject().value(QStringLiteral("编号")).toInteger(), b);
  const QJsonObject first = records[0].toObject();
  EXPECT_EQ(first.value(QStringLiteral("答案")).toString().size(), 399);
  EXPECT_EQ(first.value(QStringLiteral("未答题数")).toInt(), 1);
  EXPECT_TRUE(first.value(QStringLiteral("知情同意")).isObject());
  EXPECT_EQ(first.value(QStringLiteral("个人资料")).toObject().value(QStringLiteral("地址")).toString(),
            QStringLiteral("北京市"));
  EXPECT_TRUE(records[1].toObject().value(QStringLiteral("答案")).isNull());
  // The trail's rows that name record a or b, and no row of the namesake alone.
  const QJsonArray trail = copy.value(QStringLiteral("审计记录")).toArray();
  ASSERT_EQ(trail.size(), 2);
  for (const QJsonValue& row : trail)
    EXPECT_NE(row.toObject().value(QStringLiteral("记录")).toString(), QString::number(other));
  const QByteArray whole = QJsonDocument(copy).toJson();
  EXPECT_FALSE(whole.contains("广州市")) << "nothing of the namesake";

  // The PDF a person reads: their name and both records, the title naming them.
  const QString pdf = QDir(out.path()).filePath(SubjectCopy::pdfName());
  EXPECT_EQ(QFile::permissions(pdf) & (QFile::ReadGroup | QFile::ReadOther), QFileDevice::Permissions());
  const QString text = pdfText(pdf);
  EXPECT_TRUE(text.contains(QStringLiteral("记录 %1").arg(a))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("记录 %1").arg(b)));
  EXPECT_FALSE(text.contains(QStringLiteral("广州市")));

  // The copy is on the trail with the records it holds.
  QList<Audit::Entry> rows;
  ASSERT_TRUE(Audit::read({}, &rows, &error));
  EXPECT_EQ(rows.last().records, Audit::idText({a, b}));
  EXPECT_TRUE(rows.last().detail.contains(QStringLiteral("受试者资料副本")));
}

TEST_P(SubjectCopyTest, NoTrailRowNoFiles) {
  TestStore kept(GetParam());
  const qint64 a = storeSubject(QStringLiteral("王五"), QStringLiteral("男"), QStringLiteral("40"),
                                QStringLiteral("2024.05.01"), QStringLiteral("天津市"));
  QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
  if (GetParam() == StoreKind::Files)
    ASSERT_TRUE(q.exec(QStringLiteral(
        "CREATE TRIGGER \"refuse\" BEFORE INSERT ON \"mmpi_audit\" BEGIN SELECT RAISE(ABORT, 'no'); END")));
  else
    ASSERT_TRUE(q.exec(QStringLiteral("ALTER TABLE \"mmpi_audit\" ADD CONSTRAINT \"refuse\" CHECK (false) NOT VALID")));
  QTemporaryDir out;
  QString error;
  EXPECT_FALSE(SubjectCopy::write({a}, out.path(), &error));
  EXPECT_TRUE(error.contains(QStringLiteral("未能写入审计记录"))) << error.toStdString();
  EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(BothStores, SubjectCopyTest, ::testing::Values(StoreKind::Files, StoreKind::Server),
                         storeKindName);
