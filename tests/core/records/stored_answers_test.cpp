// The answers kept with a stored record: saved with the report's row (or not at all), read back for
// the record's report, written by score --save, and a record without them saying so.
#include "core/records/StoredAnswers.h"
#include "core/records/StoredRecord.h"
#include "core/report/ReportBuilder.h"
#include "core/records/SaveRecord.h"
#include "support/ReportFixture.h"
#include "core/scoring/TemplateScoring.h"
#include "core/scoring/ValidityIndices.h"
#include "core/store/Cursor.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {
QSqlDatabase records() { return Db::open(DataFolder::recordsDb(), Db::Kind::Ours); }

int count(const QString& table) {
  QSqlQuery q(records());
  EXPECT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM %1").arg(Db::quoteIdent(table))));
  return q.next() ? q.value(0).toInt() : -1;
}

Report::RecordTexts textsOf(const CurrentTestRecord& t, const QString& date = {}) {
  Report::RecordTexts r;
  r.name = t.name;
  r.sex = t.sex;
  r.age = t.age;
  r.education = t.education;
  r.occupation = t.occupation;
  r.nation = t.nation;
  r.test_date = date.isEmpty() ? t.test_date : date;
  r.source = t.source;
  r.address = t.address;
  return r;
}

QByteArray sheetWithGaps() {
  QByteArray s(399, '1');
  for (int i = 0; i < 399; i += 3) s[i] = '2';
  s[4] = '0';
  s[40] = '0';
  return s;
}

// The stored row of this ID read back as the record list does, scores recomputed.
CurrentTestRecord reopen(qint64 id) {
  QSqlQuery q(records());
  q.prepare(QStringLiteral("SELECT * FROM \"user\" WHERE \"ID\" = ?"));
  q.addBindValue(id);
  EXPECT_TRUE(q.exec() && q.next());
  CurrentTestRecord t;
  StoredRecord::read(q.record(), t);
  StoredRecord::loadAnswers(q.value(0), t);
  QString error;
  EXPECT_TRUE(StoredRecord::rescore(t, &error)) << error.toStdString();
  return t;
}
}  // namespace

TEST(StoredAnswers, SavedWithTheRowAndReadBackForItsReport) {
  TestDataFolder folder;
  CurrentTestRecord& t = fillCurrentTest();
  t.answers = sheetWithGaps();
  t.unanswered = 2;
  Report::TakeSnapshots(t);
  Cursor user;
  ASSERT_TRUE(user.open(DataFolder::recordsDb(), QStringLiteral("user")));
  QString error;
  ASSERT_TRUE(Report::SaveRecord(user, textsOf(t), t, &error)) << error.toStdString();
  const qint64 id = user.lastInsertId().toLongLong();
  EXPECT_EQ(StoredAnswers::load(records(), id), sheetWithGaps());

  const CurrentTestRecord back = reopen(id);
  EXPECT_EQ(back.answers, sheetWithGaps());
  EXPECT_EQ(back.unanswered, 2) << "judged with its own unanswered items";
  EXPECT_EQ(back.raw, t.raw);
  ReportViewRecord view = Report::BuildReportView(back);
  Report::AddClinical(view, back, KFractions());
  EXPECT_EQ(view.omittedText, QStringLiteral("未答题目（共 2 题）：5、41"));
}

TEST(StoredAnswers, AFailedSaveStoresNeitherTheRowNorItsAnswers) {
  TestDataFolder folder;
  CurrentTestRecord& t = fillCurrentTest();
  t.answers = sheetWithGaps();
  Report::TakeSnapshots(t);
  Cursor user;
  ASSERT_TRUE(user.open(DataFolder::recordsDb(), QStringLiteral("user")));
  QString error;
  EXPECT_FALSE(Report::SaveRecord(user, textsOf(t, QStringLiteral("2024.02.30")), t, &error));
  Report::RecordTexts tooLong = textsOf(t);
  tooLong.name = QString(60, QLatin1Char('x'));  // past the column's 50 characters: the store refuses
  EXPECT_FALSE(Report::SaveRecord(user, tooLong, t, &error));
  EXPECT_EQ(count(QStringLiteral("user")), 0);
  EXPECT_EQ(count(QStringLiteral("user_answers")), 0);
  // The same cursor saves again afterwards.
  ASSERT_TRUE(Report::SaveRecord(user, textsOf(t), t, &error)) << error.toStdString();
  EXPECT_EQ(count(QStringLiteral("user")), 1);
  EXPECT_EQ(count(QStringLiteral("user_answers")), 1);
}

TEST(StoredAnswers, TemplateScoresAndOldRecordsSayTheListIsNotAvailable) {
  TestDataFolder folder;
  // Typed-in raw scores after an administered test: the earlier sheet is not theirs.
  CurrentTestRecord& t = fillCurrentTest();
  t.answers = sheetWithGaps();
  QStringList boxes;
  for (int i = 0; i < 14; ++i) boxes << QString::number(10 + i);
  QString message;
  ASSERT_TRUE(TemplateScoring::score(boxes, t, &message)) << message.toStdString();
  EXPECT_TRUE(t.answers.isEmpty());
  Report::BuildReport(t);
  EXPECT_EQ(ReportView().omittedText, ValidityIndices::omittedNotAvailableText());

  // A record saved without answers, as every record before answers were kept.
  Report::TakeSnapshots(t);
  Cursor user;
  ASSERT_TRUE(user.open(DataFolder::recordsDb(), QStringLiteral("user")));
  ASSERT_TRUE(Report::SaveRecord(user, textsOf(t), t));
  EXPECT_EQ(count(QStringLiteral("user_answers")), 0);
  CurrentTestRecord back = reopen(user.lastInsertId().toLongLong());
  EXPECT_TRUE(back.answers.isEmpty());
  EXPECT_EQ(back.unanswered, 0);
  Report::BuildReport(back);
  EXPECT_EQ(ReportView().omittedText, ValidityIndices::omittedNotAvailableText());
}

TEST(StoredAnswers, DatabaseOfAnEarlierVersionGetsTheTablesAtStart) {
  TestDataFolder folder;
  {
    QSqlQuery q(records());
    ASSERT_TRUE(q.exec(QStringLiteral("DROP TABLE \"user_answers\"")));
    ASSERT_TRUE(q.exec(QStringLiteral("DROP TABLE \"kcorrection\"")));
  }
  EXPECT_TRUE(StoredAnswers::load(records(), 1).isEmpty()) << "a missing table reads as no answers";
  QString error;
  ASSERT_TRUE(DataFolder::ensure(&error)) << error.toStdString();
  EXPECT_FALSE(Db::findTable(records(), QStringLiteral("user_answers")).isEmpty());
  KFractions f;
  ASSERT_TRUE(KFractionsFile::read(records(), &f));
  EXPECT_EQ(f.thousandths[5], 500) << "the demonstration set gets its fractions";
}

TEST(StoredAnswers, ScoreSaveKeepsEachSheetsAnswers) {
  TestDataFolder folder;
  const QByteArray a = sheetWithGaps();
  const QByteArray b(399, '2');
  const QByteArray personal = QStringLiteral("王五\t男\t30\t本科\t工程师\t汉\t2024.01.02\t门诊\t某路1号\t").toUtf8();
  const ToolRun run =
      runTool({QStringLiteral("score"), QStringLiteral("--data-dir"), folder.path(), QStringLiteral("--save")},
              personal + a + '\n' + personal + b + '\n');
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.out.contains("\"raw_k\":[")) << run.out.toStdString();
  QSqlQuery q(records());
  ASSERT_TRUE(
      q.exec(QStringLiteral("SELECT u.\"ID\", a.\"answers\" FROM \"user\" u LEFT JOIN \"user_answers\" a "
                            "ON a.\"ID\" = u.\"ID\" ORDER BY u.\"ID\"")));
  QList<QByteArray> kept;
  while (q.next()) kept << q.value(1).toString().toLatin1();
  EXPECT_EQ(kept, (QList<QByteArray>{a, b}));
}
