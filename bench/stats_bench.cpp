// The overall statistics table over a records database of 1,000,000 records.
// MMPI_BENCH_DIR names a folder to build the fixture in and keep (for comparing with the sqlite3 shell);
// otherwise it lives in a temporary folder.
#include "core/stats/StatsTable.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

namespace {
// Serves as the size of the fixture, the test for reusing a kept one, and the count the statistics
// must return.
constexpr int kRecords = 1'000'000;

// Makes sure the records file holds the fixture, and returns false when it could not be built.
bool buildFixture() {
  QString error;
  if (!DataFolder::ensure(&error)) {
    std::fprintf(stderr, "%s\n", error.toUtf8().constData());
    return false;
  }
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  QSqlQuery q(db);
  q.exec(QStringLiteral("SELECT count(*) FROM \"user\""));
  // Only the number of records is compared. A kept folder therefore goes on being used after a
  // change to the INSERT below, until it is removed or its count differs.
  if (q.next() && q.value(0).toInt() == kRecords) return true;
  // Deleting and refilling share one transaction, so a failed INSERT never commits the deletion.
  db.transaction();
  q.exec(QStringLiteral("DELETE FROM \"user\""));
  // Everything but the scores follows from the counter: record 50 is 女, aged 18, at 50号, tested on
  // 2020-02-20. The scores are drawn once per build, so a kept folder gives the same table in
  // later runs.
  q.prepare(QStringLiteral(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
      "INSERT INTO \"user\" (\"姓名\", \"性别\", \"年龄\", \"文化\", \"职业\", \"民族\", \"来源\", \"地址\", "
      "\"测试日期\", "
      "L, F, K, HY, D, HS, Pd, \"mf-m\", \"mf-f\", Pa, Pt, Sc, Ma, Si) "
      "SELECT '受试者' || i, CASE WHEN i % 2 THEN '男' ELSE '女' END, 18 + i % 50, '大学', '教师', '汉', '门诊', "
      "'北京市海淀区某某路' || (i % 500) || '号', date('2020-01-01', '+' || (i % 1500) || ' days'), "
      "abs(random()) % 16, abs(random()) % 65, abs(random()) % 31, abs(random()) % 61, abs(random()) % 61, "
      "abs(random()) % 34, abs(random()) % 51, abs(random()) % 61, abs(random()) % 61, abs(random()) % 41, "
      "abs(random()) % 49, abs(random()) % 79, abs(random()) % 47, abs(random()) % 71 FROM n"));
  q.addBindValue(kRecords);
  if (!q.exec()) {
    std::fprintf(stderr, "%s\n", q.lastError().text().toUtf8().constData());
    return false;
  }
  return db.commit();
}

void BM_StatsTable(benchmark::State& state) {
  for (auto _ : state) {
    Stats::Table table;
    QString error;
    if (!Stats::compute(&table, &error)) state.SkipWithError(error.toUtf8().constData());
    benchmark::DoNotOptimize(table);
    // Shows that the table was computed over the whole fixture and not a part of it.
    if (table.count != kRecords) state.SkipWithError("wrong record count");
  }
}
BENCHMARK(BM_StatsTable)->Unit(benchmark::kMillisecond)->Iterations(5);
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir temp;
  // The temporary folder is made in either case and deleted at exit; a folder named by the
  // variable is left in place.
  const QString dir = qEnvironmentVariable("MMPI_BENCH_DIR", temp.path());
  DataFolder::setPath(dir);
  if (!buildFixture()) return 1;
  std::fprintf(stderr, "fixture: %s\n", DataFolder::recordsDb().toUtf8().constData());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Closes the databases before temp, destroyed on return, removes its folder.
  Db::closeAll();
  return 0;
}
