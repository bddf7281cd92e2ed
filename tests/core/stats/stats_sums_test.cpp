// The statistics from the sums the store keeps against the same statistics from every record read in
// order: random archives with nulls, fractions and extremes, records added, changed and removed by the
// program and by another program on the file, a file of an earlier version, and the repair by
// mmpi-tool check; the same on the server (TestServer), where the triggers are the server's.
#include "core/stats/SampleCounts.h"
#include "core/stats/StatsTable.h"
#include "core/store/Aggregates.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/Server.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <functional>
#include <random>

namespace {
using Values = std::function<QVariant(std::mt19937&)>;

// n records of random sex (男, 女, something else, none) whose scores come from `value`.
void addRandom(int n, std::mt19937& random, const Values& value) {
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  ASSERT_TRUE(db.isValid());
  QStringList cols{QStringLiteral("\"性别\"")}, marks{QStringLiteral("?")};
  for (const QString& f : FactorOrder::typeStrings()) cols << Db::quoteIdent(f), marks << QStringLiteral("?");
  QSqlQuery q(db);
  ASSERT_TRUE(db.transaction());
  ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO \"user\" (%1) VALUES (%2)")
                            .arg(cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')))));
  const QVariant sexes[] = {QStringLiteral("男"), QStringLiteral("女"), QStringLiteral("男 "),
                            QVariant(QMetaType(QMetaType::QString))};
  for (int i = 0; i < n; ++i) {
    q.addBindValue(sexes[random() % 10 < 9 ? random() % 2 : 2 + random() % 2]);
    for (int k = 0; k < FactorOrder::kFactors; ++k) q.addBindValue(value(random));
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
  }
  ASSERT_TRUE(db.commit());
}

QVariant none() { return QVariant(QMetaType(QMetaType::Int)); }

// What the statistics window and the sample overview show, every cell, from both ways of computing.
struct Shown {
  QList<QStringList> cells;
  int count = 0;
  bool tooFew = false;
  bool operator==(const Shown&) const = default;
};
Shown shown(bool byScan) {
  Stats::Table t;
  QString error;
  EXPECT_TRUE(byScan ? Stats::computeByScan(&t, &error) : Stats::compute(&t, &error)) << error.toStdString();
  return {Stats::cells(t), t.count, t.tooFewForSD};
}

void expectKeptEqualsScan(const char* what) {
  SCOPED_TRACE(what);
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  ASSERT_TRUE(Aggregates::present(db));
  Aggregates::Sums kept, counted;
  QString error;
  ASSERT_TRUE(Aggregates::read(db, &kept, &error)) << error.toStdString();
  ASSERT_TRUE(Aggregates::scan(db, &counted, &error)) << error.toStdString();
  EXPECT_TRUE(kept == counted);
  const Shown scan = shown(true), sums = shown(false);
  EXPECT_EQ(sums.cells, scan.cells);
  EXPECT_EQ(sums.count, scan.count);
  EXPECT_EQ(sums.tooFew, scan.tooFew);
  Stats::SampleCounts c;
  ASSERT_TRUE(Stats::countSample(&c, &error)) << error.toStdString();
  QSqlQuery q(db);
  ASSERT_TRUE(q.exec(QStringLiteral("SELECT count(*), sum(CASE WHEN \"性别\" = '男' THEN 1 ELSE 0 END), "
                                    "sum(CASE WHEN \"性别\" = '女' THEN 1 ELSE 0 END) FROM \"user\"")) &&
              q.next());
  EXPECT_EQ(c.total, q.value(0).toLongLong());
  EXPECT_EQ(c.men, q.value(1).toLongLong());
  EXPECT_EQ(c.women, q.value(2).toLongLong());
}

// Statements run by the sqlite3 shell, another program on the live file.
void foreignEdit(const QString& sql) {
  Db::closeAll();
  QProcess shell;
  shell.start(QStringLiteral("sqlite3"), {DataFolder::recordsDb(), sql});
  ASSERT_TRUE(shell.waitForFinished(60000));
  ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
}
}  // namespace

TEST(StatsSums, KeptSumsShowTheScansDigitsOnRandomArchives) {
  const std::vector<std::pair<const char*, Values>> kinds{
      {"raw scores with a few nulls", [](std::mt19937& r) { return r() % 50 == 0 ? none() : QVariant(int(r() % 79)); }},
      {"the whole 16-bit range", [](std::mt19937& r) { return QVariant(int(r() % 65536) - 32768); }},
      {"the two extremes", [](std::mt19937& r) { return QVariant(r() % 2 ? 32767 : -32768); }},
      {"fractions, halves among them",
       [](std::mt19937& r) { return QVariant(double(int(r() % 400) - 200) / (r() % 2 ? 2.0 : 8.0)); }},
      {"one value in many", [](std::mt19937& r) { return QVariant(r() % 5000 == 0 ? 1 : 0); }},
      {"mostly nulls", [](std::mt19937& r) { return r() % 200 == 0 ? QVariant(int(r() % 60)) : none(); }},
  };
  int seed = 1;
  for (const auto& [what, value] : kinds) {
    for (const int n : {0, 1, 2, 3, 17, 4000, 25000}) {
      SCOPED_TRACE(std::string(what) + ", records: " + std::to_string(n));
      TestDataFolder folder;
      std::mt19937 random(seed++);
      addRandom(n, random, value);
      expectKeptEqualsScan("added by the program");
      if (n < 17) continue;
      // Another program changes, removes and adds records in the live file.
      foreignEdit(QStringLiteral(
          "UPDATE \"user\" SET \"L\" = \"L\" + 1, \"性别\" = '女' WHERE \"ID\" % 3 = 0 AND \"L\" < 30000; "
          "UPDATE \"user\" SET \"Si\" = NULL, \"mf-m\" = 2.5 WHERE \"ID\" % 5 = 0; "
          "UPDATE \"user\" SET \"地址\" = 'x' WHERE \"ID\" % 2 = 0; "
          "DELETE FROM \"user\" WHERE \"ID\" % 7 = 0; "
          "INSERT INTO \"user\" (\"性别\", \"K\", \"Pd\") VALUES ('男', 3.5, -32768), (NULL, -0.5, 32767);"));
      expectKeptEqualsScan("changed by another program");
    }
  }
}

// The worked examples and edges, from the sums.
TEST(StatsSums, EdgesFromTheSums) {
  TestDataFolder folder;
  std::mt19937 random(7);
  auto fixed = [](QList<int> xs) {
    return [xs, i = 0](std::mt19937&) mutable { return QVariant(xs[(i++ / FactorOrder::kFactors) % xs.size()]); };
  };
  addRandom(2, random, fixed({3, 4}));
  Shown s = shown(false);
  EXPECT_EQ(s.cells[1][1], QStringLiteral("3.5"));
  EXPECT_EQ(s.cells[1][2], QStringLiteral("0.7071068"));
  foreignEdit(QStringLiteral("DELETE FROM \"user\"; INSERT INTO \"user\" (\"L\") VALUES (1), (2), (3), (4);"));
  s = shown(false);
  EXPECT_EQ(s.cells[1][1], QStringLiteral("2.5"));
  EXPECT_EQ(s.cells[1][2], QStringLiteral("1.290994"));
  EXPECT_EQ(s.cells[2][1], QString());  // F: no value at all
  foreignEdit(QStringLiteral("DELETE FROM \"user\" WHERE \"L\" > 1;"));
  s = shown(false);
  EXPECT_EQ(s.count, 1);
  EXPECT_EQ(s.cells[1][2], QStringLiteral("0"));
  EXPECT_TRUE(s.tooFew);
  expectKeptEqualsScan("one record left");
}

// A file made before the sums were kept gets them, counted from its records, at its next start; a
// row changed behind the triggers' back is put right by mmpi-tool check.
TEST(StatsSums, UpgradeFillsAndCheckRepairs) {
  TestDataFolder folder;
  std::mt19937 random(11);
  addRandom(3000, random, [](std::mt19937& r) { return QVariant(int(r() % 79)); });
  const Shown before = shown(true);
  foreignEdit(QStringLiteral(
      "DROP TRIGGER \"mmpi_stats_insert\"; DROP TRIGGER \"mmpi_stats_delete\"; DROP TRIGGER \"mmpi_stats_update\"; "
      "DROP TABLE \"mmpi_stats\"; INSERT INTO \"user\" (\"性别\", \"L\") VALUES ('女', 60);"));
  EXPECT_NE(shown(false), before);  // read from the records themselves: the new one counts
  const Shown withNew = shown(true);
  QString error;
  ASSERT_TRUE(DataFolder::ensure(&error)) << error.toStdString();
  expectKeptEqualsScan("after the upgrade");
  EXPECT_EQ(shown(false), withNew);

  foreignEdit(QStringLiteral("UPDATE \"mmpi_stats\" SET \"records\" = 5, \"L_sum\" = \"L_sum\" + 7;"));
  EXPECT_NE(shown(false), withNew);
  ToolRun r = runTool({QStringLiteral("check"), QStringLiteral("--data-dir"), folder.path()});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(QString::fromUtf8(r.out).contains(QStringLiteral("已按全部记录重新计算"))) << r.out.toStdString();
  EXPECT_EQ(shown(false), withNew);
  r = runTool({QStringLiteral("check"), QStringLiteral("--data-dir"), folder.path()});
  EXPECT_TRUE(QString::fromUtf8(r.out).contains(QStringLiteral("统计汇总与记录相符"))) << r.out.toStdString();

  // Triggers dropped behind its back: check makes them again.
  foreignEdit(QStringLiteral("DROP TRIGGER \"mmpi_stats_delete\"; DELETE FROM \"user\" WHERE \"ID\" < 100;"));
  r = runTool({QStringLiteral("check"), QStringLiteral("--data-dir"), folder.path()});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  expectKeptEqualsScan("after check made the triggers again");
}

namespace {
// Statements run on a session of its own, as another seat or psql would.
void otherSession(const QString& url, const QStringList& statements) {
  const auto a = Server::parse(url);
  ASSERT_TRUE(a);
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("other-session"));
    db.setHostName(a->host);
    db.setUserName(a->user);
    db.setDatabaseName(a->database);
    ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
    QSqlQuery q(db);
    for (const QString& s : statements) ASSERT_TRUE(q.exec(s)) << s.toStdString() << q.lastError().text().toStdString();
    q = QSqlQuery();
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("other-session"));
}
}  // namespace

TEST(StatsSums, TheServerKeepsTheSumsItself) {
  TestStore store(StoreKind::Server);
  std::mt19937 random(5);
  addRandom(5000, random, [](std::mt19937& r) { return r() % 40 == 0 ? none() : QVariant(int(r() % 65536) - 32768); });
  expectKeptEqualsScan("added by the program");
  otherSession(store.url(),
               {QStringLiteral("UPDATE \"user\" SET \"L\" = \"L\" / 2, \"性别\" = '女' WHERE \"ID\" % 3 = 0"),
                QStringLiteral("UPDATE \"user\" SET \"Si\" = NULL WHERE \"ID\" % 5 = 0"),
                QStringLiteral("DELETE FROM \"user\" WHERE \"ID\" % 7 = 0"),
                QStringLiteral("INSERT INTO \"user\" (\"性别\", \"K\", \"Pd\") SELECT '男', g % 100, -32768 FROM "
                               "generate_series(1, 1000) g")});
  expectKeptEqualsScan("changed by another session");

  // A database of the version before the sums: the upgrade counts them in its transaction.
  otherSession(store.url(), {QStringLiteral("DROP TRIGGER \"mmpi_stats_insert\" ON \"user\""),
                             QStringLiteral("DROP TRIGGER \"mmpi_stats_delete\" ON \"user\""),
                             QStringLiteral("DROP TRIGGER \"mmpi_stats_update\" ON \"user\""),
                             QStringLiteral("DROP TRIGGER \"mmpi_stats_truncate\" ON \"user\""),
                             QStringLiteral("DROP TABLE \"mmpi_stats\""),
                             QStringLiteral("UPDATE \"mmpi_schema\" SET \"version\" = 4"),
                             QStringLiteral("DELETE FROM \"user\" WHERE \"ID\" % 11 = 0")});
  Db::closeAll();
  QString error;
  ASSERT_TRUE(DataFolder::ensure(&error)) << error.toStdString();
  expectKeptEqualsScan("after the upgrade");

  otherSession(store.url(), {QStringLiteral("UPDATE \"mmpi_stats\" SET \"men\" = 0")});
  const ToolRun r = runTool(
      {QStringLiteral("check"), QStringLiteral("--database"), store.url(), QStringLiteral("--data-dir"), store.path()});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(QString::fromUtf8(r.out).contains(QStringLiteral("已按全部记录重新计算"))) << r.out.toStdString();
  expectKeptEqualsScan("after check");

  otherSession(store.url(), {QStringLiteral("TRUNCATE \"user\" CASCADE")});
  expectKeptEqualsScan("emptied");
}
