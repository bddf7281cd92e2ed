// Correcting a stored record's personal data: the window's rules, the old and new values and the
// reason kept with the record (and gone with it), the fields changed on the trail, in one transaction; the scores kept
// unless the sex changes, which needs the kept answers. On both stores (TestServer).
#include "core/rights/Correction.h"
#include "core/audit/Audit.h"
#include "core/records/StoredCorrections.h"
#include "core/rescore/Rescore.h"
#include "core/rights/Erasure.h"
#include "core/rights/SubjectCopy.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "support/PdfProbe.h"
#include "support/SubjectFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

namespace {
QSqlRecord row(qint64 id) {
  QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
  q.prepare(QStringLiteral("SELECT * FROM \"user\" WHERE \"ID\" = ?"));
  q.addBindValue(id);
  EXPECT_TRUE(q.exec() && q.next());
  return q.record();
}

// The 14 raw scores, columns 10 to 23 of `user`.
QList<double> raw(const QSqlRecord& r) {
  QList<double> scores;
  for (int c = PersonalFields::kCount + 1; c < r.count(); ++c) scores << r.value(c).toDouble();
  return scores;
}

// Where the store still holds this text: on the files, anywhere in the records file's bytes or its
// log; on a server, in any row of any table of ours.
QStringList heldAt(const QString& text) {
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  QStringList where;
  if (!Db::isServer(db)) {
    for (const QString& suffix : {QString(), QStringLiteral("-wal")}) {
      QFile f(DataFolder::recordsDb() + suffix);
      if (f.open(QIODevice::ReadOnly) && f.readAll().contains(text.toUtf8())) where << QStringLiteral("file") + suffix;
    }
    return where;
  }
  QSqlQuery tables(db);
  EXPECT_TRUE(tables.exec(QStringLiteral("SELECT tablename FROM pg_tables WHERE schemaname = current_schema()")));
  QStringList names;
  while (tables.next()) names << tables.value(0).toString();
  for (const QString& t : names) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT count(*) FROM %1 t WHERE t::text LIKE ?").arg(Db::quoteIdent(t)));
    q.addBindValue(QString(QStringLiteral("%") + text + QStringLiteral("%")));
    EXPECT_TRUE(q.exec() && q.next()) << t.toStdString();
    if (q.value(0).toInt() > 0) where << t;
  }
  return where;
}

class CorrectionTest : public ::testing::TestWithParam<StoreKind> {};
}  // namespace

TEST_P(CorrectionTest, ChangesTheFieldsOnTheTrailAndKeepsTheScores) {
  TestStore store(GetParam());
  const qint64 id = storeSubject(QStringLiteral("张山"), QStringLiteral("男"), QStringLiteral("30"),
                                 QStringLiteral("2024.05.01"), QStringLiteral("北京市"));
  const QSqlRecord before = row(id);
  PersonalTexts texts;
  QString error;
  ASSERT_TRUE(Correction::current(id, &texts, &error)) << error.toStdString();
  EXPECT_EQ(texts.name, QStringLiteral("张山"));
  const PersonalTexts shown = texts;

  // The window's rules and a reason, or nothing changes.
  QStringList changes;
  texts.name = QStringLiteral("张三");
  EXPECT_FALSE(Correction::correct(id, shown, texts, QStringLiteral(" "), &changes, &error));
  texts.age = QStringLiteral("200");
  EXPECT_FALSE(Correction::correct(id, shown, texts, QStringLiteral("登记错误"), &changes, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("年龄"))) << error.toStdString();
  EXPECT_EQ(row(id).value(1).toString(), QStringLiteral("张山"));

  texts.age = QStringLiteral("31岁");
  ASSERT_TRUE(Correction::correct(id, shown, texts, QStringLiteral("登记错误"), &changes, &error))
      << error.toStdString();
  EXPECT_EQ(changes.size(), 2);
  const QSqlRecord after = row(id);
  EXPECT_EQ(after.value(1).toString(), QStringLiteral("张三"));
  EXPECT_EQ(after.value(3).toDouble(), 31);
  EXPECT_EQ(raw(after), raw(before));
  QList<Audit::Entry> rows;
  ASSERT_TRUE(Audit::read({}, &rows, &error));
  EXPECT_EQ(rows.last().actionKey, Audit::actionKey(Audit::Action::Correct));
  EXPECT_EQ(rows.last().records, QString::number(id));
  // The trail names the fields; the values and the reason are kept with the record.
  EXPECT_EQ(rows.last().detail, QStringLiteral("更正资料：姓名、年龄（原值、新值和原因随记录保存）"));
  QList<StoredCorrections::Entry> kept;
  ASSERT_TRUE(Correction::history(id, &kept, &error)) << error.toStdString();
  ASSERT_EQ(kept.size(), 1);
  EXPECT_EQ(kept[0].reason, QStringLiteral("登记错误"));
  EXPECT_EQ(kept[0].who, rows.last().who());
  EXPECT_EQ(kept[0].changes,
            (QList<StoredCorrections::Change>{{QStringLiteral("姓名"), QStringLiteral("张山"), QStringLiteral("张三")},
                                              {QStringLiteral("年龄"), QStringLiteral("30"), QStringLiteral("31")}}));

  // The same again changes nothing and writes no row.
  PersonalTexts now;
  ASSERT_TRUE(Correction::current(id, &now, &error));
  ASSERT_TRUE(Correction::correct(id, now, texts, QStringLiteral("再次"), &changes, &error));
  EXPECT_TRUE(changes.isEmpty());
  QList<Audit::Entry> again;
  ASSERT_TRUE(Audit::read({}, &again, &error));
  EXPECT_EQ(again.size(), rows.size());
}

TEST_P(CorrectionTest, ASexChangeIsScoredAgainFromTheKeptAnswersOrRefused) {
  TestStore store(GetParam());
  const qint64 kept = storeSubject(QStringLiteral("李雪"), QStringLiteral("男"), QStringLiteral("30"),
                                   QStringLiteral("2024.05.01"), QStringLiteral("北京市"));
  const qint64 without = storeSubject(QStringLiteral("王雪"), QStringLiteral("男"), QStringLiteral("30"),
                                      QStringLiteral("2024.05.01"), QStringLiteral("北京市"), false);
  QString error;
  QStringList changes;
  PersonalTexts texts;
  ASSERT_TRUE(Correction::current(without, &texts, &error));
  PersonalTexts shown = texts;
  texts.sex = QStringLiteral("女");
  EXPECT_FALSE(Correction::correct(without, shown, texts, QStringLiteral("登记错误"), &changes, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("没有保存答案"))) << error.toStdString();
  EXPECT_EQ(row(without).value(2).toString(), QStringLiteral("男"));

  // The kept answers scored again (the fixture's scores are not the sheet's), the old ones kept.
  const QList<double> before = raw(row(kept));
  ASSERT_TRUE(Correction::current(kept, &texts, &error));
  shown = texts;
  texts.sex = QStringLiteral("女");
  ASSERT_TRUE(Correction::correct(kept, shown, texts, QStringLiteral("登记错误"), &changes, &error))
      << error.toStdString();
  const QSqlRecord after = row(kept);
  EXPECT_EQ(after.value(2).toString(), QStringLiteral("女"));
  EXPECT_NE(raw(after), before);
  EXPECT_TRUE(changes.join(QString()).contains(QStringLiteral("重新计分")));
  EXPECT_EQ(Rescore::history(Db::open(DataFolder::recordsDb(), Db::Kind::Ours), kept, &error).size(), 1)
      << error.toStdString();
}

// A correction's old and new particulars and its reason (which may name the person) are the
// record's: the person's copy lists them, and the erasure takes them from the store's bytes; no trail
// row ever held them.
TEST_P(CorrectionTest, TheValuesGoWithTheRecordIntoTheCopyAndOutWithTheErasure) {
  TestStore store(GetParam());
  const qint64 id = storeSubject(QStringLiteral("欧阳旧名"), QStringLiteral("女"), QStringLiteral("12"),
                                 QStringLiteral("2024.05.01"), QStringLiteral("长沙市旧住址"));
  PersonalTexts texts;
  QString error;
  ASSERT_TRUE(Correction::current(id, &texts, &error)) << error.toStdString();
  const PersonalTexts shown = texts;
  texts.name = QStringLiteral("欧阳新名");
  texts.address = QStringLiteral("长沙市新住址");
  QStringList changes;
  ASSERT_TRUE(Correction::correct(id, shown, texts, QStringLiteral("欧阳旧名的母亲来电要求"), &changes, &error))
      << error.toStdString();
  QList<Audit::Entry> rows;
  ASSERT_TRUE(Audit::read({}, &rows, &error));
  EXPECT_EQ(rows.last().detail, QStringLiteral("更正资料：姓名、地址（原值、新值和原因随记录保存）"));

  QTemporaryDir out;
  ASSERT_TRUE(SubjectCopy::write({id}, out.path(), &error)) << error.toStdString();
  QFile json(QDir(out.path()).filePath(SubjectCopy::jsonName()));
  ASSERT_TRUE(json.open(QIODevice::ReadOnly));
  const QJsonArray listed = QJsonDocument::fromJson(json.readAll())
                                .object()
                                .value(QStringLiteral("记录"))
                                .toArray()[0]
                                .toObject()
                                .value(QStringLiteral("资料更正"))
                                .toArray();
  ASSERT_EQ(listed.size(), 1);
  EXPECT_EQ(listed[0][QStringLiteral("原因")].toString(), QStringLiteral("欧阳旧名的母亲来电要求"));
  EXPECT_EQ(listed[0][QStringLiteral("更改")][1][QStringLiteral("原值")].toString(), QStringLiteral("长沙市旧住址"));
  const QString printed =
      pdfText(QDir(out.path()).filePath(SubjectCopy::pdfName())).remove(QRegularExpression(QStringLiteral("\\s")));
  for (const QString& part :
       {QStringLiteral("资料更正"), QStringLiteral("长沙市旧住址"), QStringLiteral("欧阳旧名的母亲来电要求")})
    EXPECT_TRUE(printed.contains(part)) << part.toStdString();

  if (GetParam() == StoreKind::Files)
    QSqlQuery(Db::open(DataFolder::recordsDb(), Db::Kind::Ours))
        .exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
  EXPECT_FALSE(heldAt(QStringLiteral("长沙市旧住址")).isEmpty()) << "the old address is kept before the erasure";
  Erasure::Result result;
  ASSERT_TRUE(Erasure::erase({id}, &result, &error)) << error.toStdString();
  ASSERT_TRUE(result.bytesCleared) << result.bytesLeft.toStdString();
  for (const QString& text : {QStringLiteral("欧阳旧名"), QStringLiteral("欧阳新名"), QStringLiteral("长沙市旧住址"),
                              QStringLiteral("长沙市新住址")})
    EXPECT_EQ(heldAt(text), QStringList{}) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(BothStores, CorrectionTest, ::testing::Values(StoreKind::Files, StoreKind::Server),
                         storeKindName);
