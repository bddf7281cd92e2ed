// mmpi-tool rescore on the files and on a server (TestServer): the records of the dates given that kept
// their answers scored again with the key in use, their old scores in the history, records without
// answers named; the right it needs where the store has accounts.
#include "core/archive/Archive.h"
#include "core/audit/Audit.h"
#include "core/base/FactorOrder.h"
#include "core/login/AccountStore.h"
#include "core/rescore/Rescore.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/Schema.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>

using Accounts::Role;

namespace {
class ToolRescore : public ::testing::TestWithParam<StoreKind> {
 protected:
  void TearDown() override {
    Accounts::setCurrent({});
    Accounts::setInUse(false);
  }
  ToolRun tool(QStringList arguments, const TestStore& store, const QByteArray& input = {}) {
    arguments << QStringLiteral("--data-dir") << store.path();
    if (!store.url().isEmpty()) arguments << QStringLiteral("--database") << store.url();
    Db::closeAll();
    return runTool(arguments, input);
  }
  static QByteArray answers(int i) {
    QByteArray a(399, '1');
    for (int k = 0; k < 399; ++k) a[k] = "120"[(k * 5 + i * 3 + k / 7) % 3];
    return a;
  }
  static QString date(int i) { return QStringLiteral("2026-0%1-15").arg(1 + i % 3); }  // Jan, Feb, Mar
  // Six records, two of each month, stored with their answers; then every stored raw score set to 77
  // as if an older set had scored them, and the answers of record 5 taken away.
  void store(const TestStore& s) {
    QByteArray input;
    for (int i = 0; i < 6; ++i)
      input += QStringLiteral("人%1\t%2\t30\t本科\t教师\t汉\t%3\t门诊\t北京\t")
                   .arg(i + 1)
                   .arg(i % 2 ? QStringLiteral("女") : QStringLiteral("男"), date(i))
                   .toUtf8() +
               answers(i) + '\n';
    const ToolRun saved = tool({QStringLiteral("score"), QStringLiteral("--save")}, s, input);
    ASSERT_EQ(saved.exitCode, 0) << saved.err.toStdString();
    for (const QByteArray& line : saved.out.split('\n'))
      if (!line.isEmpty()) {
        Scores r{};
        const QJsonArray raw = QJsonDocument::fromJson(line).object().value(QStringLiteral("raw")).toArray();
        for (int k = 0; k < FactorOrder::kFactors; ++k) r[size_t(k)] = int16_t(raw[k].toInt());
        scored_ << r;
      }
    ASSERT_EQ(scored_.size(), 6);
    QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
    QStringList sets;
    for (const QString& f : FactorOrder::typeStrings()) sets << Db::quoteIdent(f) + QStringLiteral(" = 77");
    ASSERT_TRUE(q.exec(QStringLiteral("UPDATE \"user\" SET ") + sets.join(QLatin1Char(','))))
        << q.lastError().text().toStdString();
    ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM \"user_answers\" WHERE \"ID\" = 5")));
  }
  static QList<Scores> rawScores() {
    QList<Scores> out;
    QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
    QStringList cols;
    for (const QString& f : FactorOrder::typeStrings()) cols << Db::quoteIdent(f);
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT %1 FROM \"user\" ORDER BY \"ID\"").arg(cols.join(QLatin1Char(',')))));
    while (q.next()) {
      Scores r{};
      for (int k = 0; k < FactorOrder::kFactors; ++k) r[size_t(k)] = int16_t(q.value(k).toInt());
      out << r;
    }
    return out;
  }
  static Scores all77() {
    Scores s;
    s.fill(77);
    return s;
  }
  QList<Scores> scored_;  // what score --save gave each sheet
};
}  // namespace

TEST_P(ToolRescore, RecordsWithAnswersInTheDatesAreScoredAgainAndTheirOldScoresKept) {
  TestStore s(GetParam());
  ASSERT_NO_FATAL_FAILURE(store(s));
  // February and March: records 2, 3, 5, 6; record 5 kept no answers.
  const ToolRun run = tool({QStringLiteral("rescore"), QStringLiteral("--from"), QStringLiteral("2026-02-01"),
                            QStringLiteral("--to"), QStringLiteral("2026-03-31")},
                           s);
  const QString err = QString::fromUtf8(run.err);
  ASSERT_EQ(run.exitCode, 0) << err.toStdString();
  EXPECT_TRUE(err.contains(QStringLiteral("重新计分 3 份记录，其中 3 份的原始分有变化"))) << err.toStdString();
  EXPECT_TRUE(err.contains(QStringLiteral("1 份记录没有保存答卷，未重新计分（序号 5）"))) << err.toStdString();
  const QList<Scores> now = rawScores();
  ASSERT_EQ(now.size(), 6);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i + 1);
    const bool rescored = i == 1 || i == 2 || i == 5;
    EXPECT_EQ(now[i], rescored ? scored_[i] : all77());
  }
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  const QString stamp = Rescore::currentStamp(db);
  for (qint64 id : {2, 3, 6}) {
    const QList<Rescore::Earlier> h = Rescore::history(db, id);
    ASSERT_EQ(h.size(), 1) << id;
    EXPECT_EQ(h[0].raw, all77());
    EXPECT_TRUE(h[0].scoredBy.isEmpty());                 // saved before the history: unknown
    EXPECT_EQ(Rescore::scoredByNote(db, id), QString());  // scored by the set in use
  }
  for (qint64 id : {1, 4, 5}) EXPECT_TRUE(Rescore::history(db, id).isEmpty()) << id;
  QList<Audit::Entry> rows;
  QString error;
  Audit::Filter only;
  only.action = Audit::Action::Rescore;
  ASSERT_TRUE(Audit::read(only, &rows, &error)) << error.toStdString();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].records, QStringLiteral("2-3,6"));
  EXPECT_TRUE(rows[0].detail.contains(stamp)) << rows[0].detail.toStdString();

  // Another set in use since: the report names the set that scored them; a second run (every date)
  // keeps the scores the first gave, with that set's stamp.
  {
    QSqlQuery q(db);
    if (s.kind() == StoreKind::Files) {  // both files carry the set's stamp
      for (const QString& file : {DataFolder::recordsDb(), DataFolder::keyDb()}) {
        QSqlDatabase of = Db::open(file, Db::Kind::Ours);
        ASSERT_TRUE(Schema::setMeta(of, Schema::kStampKey, QStringLiteral("another-set")));
      }
    } else {  // the server's set is known by its key: the same key once more is another key
      ASSERT_TRUE(
          q.exec(QStringLiteral("INSERT INTO \"tab1\" (\"type\", \"yes\", \"no\") SELECT \"type\", \"yes\", "
                                "\"no\" FROM \"tab1\" LIMIT 1")))
          << q.lastError().text().toStdString();
    }
  }
  ASSERT_NE(Rescore::currentStamp(db), stamp);
  EXPECT_TRUE(Rescore::scoredByNote(db, 2).contains(stamp)) << Rescore::scoredByNote(db, 2).toStdString();
  ASSERT_EQ(tool({QStringLiteral("rescore")}, s).exitCode, 0);
  db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  const QList<Rescore::Earlier> h = Rescore::history(db, 2);
  ASSERT_EQ(h.size(), 2);
  EXPECT_EQ(h[0].scoredBy, stamp);
  EXPECT_EQ(h[0].raw, scored_[1]);
  EXPECT_NE(rawScores()[0], all77());
  EXPECT_EQ(rawScores()[4], all77());
  // A deleted record takes its history with it.
  Archive::Deleted deleted;
  ASSERT_TRUE(Archive::deleteRecords({2}, QStringLiteral("测试"), &deleted, &error)) << error.toStdString();
  db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  EXPECT_TRUE(Rescore::history(db, 2).isEmpty());
  EXPECT_EQ(Rescore::history(db, 3).size(), 2);
}

// A store where no record kept answers: nothing is changed and every record is named.
TEST_P(ToolRescore, RecordsWithoutAnswersAreNamedAndLeftAsTheyAre) {
  TestStore s(GetParam());
  ASSERT_NO_FATAL_FAILURE(store(s));
  {
    QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
    ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM \"user_answers\"")));
  }
  const ToolRun run = tool({QStringLiteral("rescore")}, s);
  const QString err = QString::fromUtf8(run.err);
  ASSERT_EQ(run.exitCode, 0) << err.toStdString();
  EXPECT_TRUE(err.contains(QStringLiteral("重新计分 0 份记录"))) << err.toStdString();
  EXPECT_TRUE(err.contains(QStringLiteral("6 份记录没有保存答卷，未重新计分（序号 1-6）"))) << err.toStdString();
  for (const Scores& r : rawScores()) EXPECT_EQ(r, all77());
}

// With accounts on, only a role that may change the data set rescores.
TEST_P(ToolRescore, OnlyTheAdministratorMayRescore) {
  TestStore s(GetParam());
  ASSERT_NO_FATAL_FAILURE(store(s));
  QString error;
  ASSERT_TRUE(Accounts::loadState(&error));
  ASSERT_TRUE(Accounts::createAdministrator(QStringLiteral("王主任"), QStringLiteral("admin-password"), &error));
  ASSERT_TRUE(
      Accounts::addAccount(QStringLiteral("couns"), Role::Counsellor, QStringLiteral("couns-password"), &error));
  ASSERT_TRUE(Accounts::addAccount(QStringLiteral("clerk"), Role::Clerk, QStringLiteral("clerk-password"), &error));
  struct Case {
    const char* user;
    const char* password;
    int exitCode;
    QString says;
  } cases[] = {
      {"couns", "couns-password\n", 1, QStringLiteral("mmpi-tool rescore：当前操作员（咨询师）无权")},
      {"clerk", "clerk-password\n", 1, QStringLiteral("mmpi-tool rescore：当前操作员（录入员）无权")},
      {"王主任", "admin-password\n", 0, QStringLiteral("重新计分完成")},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    const QString pw = QDir(s.path()).filePath(QStringLiteral("pw-%1").arg(++n));
    QFile f(pw);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.password);
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const bool before = rawScores()[0] == all77();
    const ToolRun run = tool({QStringLiteral("rescore"), QStringLiteral("--user"), QString::fromUtf8(c.user),
                              QStringLiteral("--password-file"), pw},
                             s);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(run.err).contains(c.says)) << run.err.toStdString();
    EXPECT_EQ(rawScores()[0] == all77(), before && c.exitCode != 0);
  }
}

INSTANTIATE_TEST_SUITE_P(BothStores, ToolRescore, ::testing::Values(StoreKind::Files, StoreKind::Server),
                         storeKindName);
