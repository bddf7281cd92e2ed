// Correcting a stored record's personal data: the window's rules, the old and new values and the
// reason on the trail, in one transaction; the scores kept unless the sex changes, which needs the
// kept answers. On both stores (TestServer).
#include "core/rights/Correction.h"
#include "core/audit/Audit.h"
#include "core/rescore/Rescore.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "support/SubjectFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QSqlQuery>
#include <QSqlRecord>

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
  for (const char* part : {"登记错误", "“张山” → “张三”", "“30” → “31”"})
    EXPECT_TRUE(rows.last().detail.contains(QString::fromUtf8(part))) << rows.last().detail.toStdString();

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

INSTANTIATE_TEST_SUITE_P(BothStores, CorrectionTest, ::testing::Values(StoreKind::Files, StoreKind::Server),
                         storeKindName);
