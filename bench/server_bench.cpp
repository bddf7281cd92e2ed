// The shared server store with 1,000,000 records: moving them there with migrate, then the record
// list, the name and serial-number searches, the statistics table, one answer committed and an export
// of records to a new file.
// MMPI_BENCH_DATABASE_URL names an empty database (scripts/pg-cluster start DIR gives one).
#include "core/records/RecordListModel.h"
#include "core/records/RecordSql.h"
#include "core/stats/StatsTable.h"
#include "core/store/Cursor.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/Migrate.h"
#include "core/store/Server.h"
#include "core/transfer/Transfer.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

namespace {
// Bounds the generated serials, the picks of the two searches and the count the statistics must
// report, so the fixture and the checks change together. It may not drop below the 100,000 records
// the export asks for.
constexpr int kRecords = 1'000'000;

// Fills the local records file with one INSERT inside one transaction, which spares a million
// separate commits. False means the reason is already on stderr or the commit failed; main then
// stops before migrating.
bool buildFiles() {
  QString error;
  if (!DataFolder::ensure(&error)) {
    std::fprintf(stderr, "%s\n", error.toUtf8().constData());
    return false;
  }
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  QSqlQuery q(db);
  db.transaction();
  // The recursive part counts i from 1 to the bound value, and the plain columns follow from i:
  // record 1 is 受试者1, 男, aged 19, at 1号, tested on 2020-01-02. The scores are random within a
  // range, L from 0 to 15 for example, so they differ from run to run while names, sexes and ages
  // do not.
  q.prepare(QStringLiteral(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
      "INSERT INTO \"user\" (\"姓名\", \"性别\", \"年龄\", \"文化\", \"职业\", \"民族\", \"来源\", \"地址\", "
      "\"测试日期\", L, F, K, HY, D, HS, Pd, \"mf-m\", \"mf-f\", Pa, Pt, Sc, Ma, Si) "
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

void BM_RecordListFirstScreen(benchmark::State& state) {
  for (auto _ : state) {
    // A new model each time, so no rows fetched by an earlier iteration are reused. Reading row 20
    // makes the list produce real cell data.
    RecordListModel model;
    QString error;
    if (!model.setSelection(RecordSql::allRecords(), &error)) state.SkipWithError(error.toUtf8().constData());
    benchmark::DoNotOptimize(model.data(model.index(20, 1)));
  }
}
BENCHMARK(BM_RecordListFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(3);

// The first screen for wide conditions (half the archive, a band of ages) and a page far down the list.
void firstScreen(benchmark::State& state, const RecordQueryRecord& query) {
  for (auto _ : state) {
    RecordListModel model;
    RecordSql::Selection sel;
    QString error;
    // The selection is handed to the model only if the query could be built; either failure leaves
    // its reason in the same error.
    if (!buildRecordQuery(query, &sel, &error) || !model.setSelection(sel, &error))
      state.SkipWithError(error.toUtf8().constData());
    benchmark::DoNotOptimize(model.data(model.index(20, 1)));
  }
}
void BM_RecordListFirstScreen_Sex(benchmark::State& state) {
  // Even serials are 女, so this matches 500,000 records.
  firstScreen(state, {QStringLiteral("性别"), QStringLiteral("="), QStringLiteral("女"), {}});
}
BENCHMARK(BM_RecordListFirstScreen_Sex)->Unit(benchmark::kMillisecond);
void BM_RecordListFirstScreen_AgeBand(benchmark::State& state) {
  // Ages are 18 + i % 50, so 20 to 30 with both ends counted is 11 of 50 equally frequent ages, or
  // 220,000 records.
  firstScreen(state, {QStringLiteral("年龄"), QStringLiteral("between"), QStringLiteral("20"), QStringLiteral("30")});
}
BENCHMARK(BM_RecordListFirstScreen_AgeBand)->Unit(benchmark::kMillisecond);

// Scrolling on: the next page after 200 pages read costs what the second page does.
void BM_RecordListPageFarDown(benchmark::State& state) {
  RecordListModel model;
  QString error;
  if (!model.setSelection(RecordSql::allRecords(), &error)) state.SkipWithError(error.toUtf8().constData());
  while (model.rowCount() < 200 * RecordListModel::kPage && model.canFetchMore()) model.fetchMore();
  // Each iteration uses up one page of the same model and cannot be repeated, which is why the
  // iteration count is fixed at 20 and the end of the list counts as an error.
  for (auto _ : state) {
    if (!model.canFetchMore()) state.SkipWithError("the list ended");
    model.fetchMore();
  }
}
BENCHMARK(BM_RecordListPageFarDown)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_NameQuery(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    RecordListModel model;
    QString error;
    RecordSql::Selection sel;
    // The serial moves on by 7919 each time (1, 7920, 15839), so successive searches look for
    // names far apart in the table.
    RecordSql::buildEquals(QStringLiteral("姓名"), QStringLiteral("受试者%1").arg(1 + (i++ * 7919) % kRecords), &sel,
                           &error);
    if (!model.setSelection(sel, &error)) state.SkipWithError(error.toUtf8().constData());
    // Each generated name carries its own serial, so exactly one record has to match.
    if (model.rowCount() != 1) state.SkipWithError("wrong row count");
  }
}
BENCHMARK(BM_NameQuery)->Unit(benchmark::kMillisecond);

void BM_SerialNumberQuery(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    RecordListModel model;
    QString error;
    RecordSql::Selection sel;
    // Same stride as the name search, but through the general query builder. It relies on the
    // migrated records having IDs that cover 1 to kRecords.
    buildRecordQuery({QStringLiteral("ID"), QStringLiteral("="), QString::number(1 + (i++ * 7919) % kRecords), {}},
                     &sel, &error);
    if (!model.setSelection(sel, &error)) state.SkipWithError(error.toUtf8().constData());
    if (model.rowCount() != 1) state.SkipWithError("wrong row count");
  }
}
BENCHMARK(BM_SerialNumberQuery)->Unit(benchmark::kMillisecond);

void BM_StatsTable(benchmark::State& state) {
  for (auto _ : state) {
    Stats::Table table;
    QString error;
    if (!Stats::compute(&table, &error)) state.SkipWithError(error.toUtf8().constData());
    // The count must still be the full fixture, so a benchmark added here may not leave records
    // added or deleted in the store.
    if (table.count != kRecords) state.SkipWithError("wrong record count");
  }
}
BENCHMARK(BM_StatsTable)->Unit(benchmark::kMillisecond)->Iterations(3);

// One answer as the item window stores it, from the write to the server's commit.
void BM_AnswerCommitted(benchmark::State& state) {
  // Opened once ahead of the loop, so the figure holds the write and the step to the next row but
  // not the opening.
  Cursor items;
  QString error;
  if (!items.open(DataFolder::recordsDb(), QStringLiteral("Achievement"), &error))
    state.SkipWithError(error.toUtf8().constData());
  int k = 0;
  for (auto _ : state) {
    items.edit();
    // The answer alternates, starting with 否. Over 399 items, an odd number, the second pass gives
    // each row the opposite of its first answer, so the update keeps changing stored data.
    items.setField(QStringLiteral("keys"), k++ % 2 ? QStringLiteral("是") : QStringLiteral("否"));
    if (!items.update(&error)) state.SkipWithError(error.toUtf8().constData());
    items.moveNext();
    // Wraps round to the first item, since the run can take more iterations than there are rows.
    if (items.atEnd()) items.moveFirst();
  }
}
BENCHMARK(BM_AnswerCommitted)->Unit(benchmark::kMicrosecond);

// The transfer window's ">" of 100,000 selected records from the server into a new file.
void BM_ExportToNewFile(benchmark::State& state) {
  QTemporaryDir out;
  // Numbers the files export1.db, export2.db and so on, so each iteration creates its target anew
  // instead of adding to the last one.
  int n = 0;
  for (auto _ : state) {
    TransferStateRecord transfer{QStringLiteral("export"),
                                 QStringLiteral("create"),
                                 QDir(out.path()).filePath(QStringLiteral("export%1.db").arg(++n)),
                                 {}};
    Transfer::Side source, target;
    QString error;
    if (!Transfer::OpenForExport(transfer, &source, &target, &error)) state.SkipWithError(error.toUtf8().constData());
    // All the source's row ids are read before the list is cut to the first 100,000, so the
    // listing of the whole archive is part of the measured time.
    const QList<qint64> ids = Transfer::rowids(source, &error).mid(0, int(state.range(0)));
    const Transfer::Outcome done = Transfer::CopyRows(source, target, ids);
    if (!done.ok || done.done != state.range(0)) state.SkipWithError(done.error.toUtf8().constData());
    // Closing is kept out of the figure. Both sides are emptied first, so that they no longer hold
    // the new file when it is released.
    state.PauseTiming();
    source = {};
    target = {};
    Transfer::releaseFile(transfer.other_db_path);
    state.ResumeTiming();
  }
  // Counts records rather than files, so the report shows records per second.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ExportToNewFile)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString url = qEnvironmentVariable("MMPI_BENCH_DATABASE_URL");
  if (url.isEmpty()) {
    std::fputs("MMPI_BENCH_DATABASE_URL must name an empty PostgreSQL database\n", stderr);
    return 1;
  }
  QTemporaryDir temp;
  // The fixture's INSERT uses SQLite's date() with a day offset, so it has to run on local files
  // before the server is chosen.
  Server::useFiles();
  DataFolder::setPath(temp.path());
  if (!buildFiles()) return 1;
  // Started after the files are built, so the printed time covers the migration alone.
  QElapsedTimer clock;
  clock.start();
  Migrate::Outcome out;
  QString error;
  if (!Migrate::run(DataFolder::recordsDb(), DataFolder::keyDb(), url, &out, &error)) {
    std::fprintf(stderr, "%s\n", error.toUtf8().constData());
    return 1;
  }
  std::fprintf(stderr, "migrate: %lld records in %.1f s\n", static_cast<long long>(out.copied),
               clock.elapsed() / 1000.0);
  // The file connections are closed before the store is switched; from here on the benchmarks work
  // on the server.
  Db::closeAll();
  Server::use(url);
  // PostgreSQL plans queries from table statistics, which a fresh bulk load lacks until ANALYZE or
  // autovacuum gathers them. Without this the first timings could reflect poorly chosen plans.
  QSqlQuery(Db::open(url, Db::Kind::Ours)).exec(QStringLiteral("ANALYZE"));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Closed while the application object still exists, which Qt's database drivers need.
  Db::closeAll();
  return 0;
}
