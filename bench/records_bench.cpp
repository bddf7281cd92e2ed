// The record list and the searches on an archive of a million records: first screen and query answers.
#include "BenchSupport.h"
#include "core/records/RecordListModel.h"
#include "core/records/RecordSql.h"
#include "gui/records/Commands.h"
#include "gui/records/frmmmpi17.h"
#include "gui/records/frmmmpi8.h"

#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>
#include <random>

namespace {
constexpr int kRecords = 1'000'000;
constexpr int kNames = 20'000;  // about 50 records per name

// One transaction of bound inserts into `user`.
void fillArchive() {
  QElapsedTimer clock;
  clock.start();
  std::mt19937 random(399);
  const QDate first(2000, 1, 1);
  Bench::storeRecords(kRecords, [&](int i) {
    Bench::StoredPerson p;
    p.name = QStringLiteral("受试者%1").arg(int(random() % kNames));
    p.sex = i % 2 ? QStringLiteral("男") : QStringLiteral("女");
    p.age = double(16 + random() % 60);
    p.testDate = first.addDays(int(random() % 9000)).toString(QStringLiteral("yyyy-MM-dd"));
    for (int& r : p.raw) r = int(random() % 60);
    return p;
  });
  std::printf("fixture: %d records in one transaction in %.1f s\n", kRecords, clock.elapsed() / 1000.0);
}

void printPlan(const char* what, const RecordQueryRecord& query) {
  QString error;
  RecordSql::Selection sel;
  if (!buildRecordQuery(query, &sel, &error)) qFatal("%s", qPrintable(error));
  QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
  q.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sel.sql());
  for (const QVariant& v : sel.binds) q.addBindValue(v);
  q.exec();
  while (q.next()) std::printf("plan %-14s %s\n", what, qPrintable(q.value(3).toString()));
}

// The record list on all records: built, shown and painted (its first screen).
void BM_RecordListFirstScreen_All(benchmark::State& state) {
  Bench::timeOpening<frmmmpi8>(state, [] { OpenRecordList({}); });
}
BENCHMARK(BM_RecordListFirstScreen_All)->Unit(benchmark::kMillisecond);

// The classified query window also shows all records as it opens.
void BM_ClassifiedQueryOpen(benchmark::State& state) {
  Bench::timeOpening<frmmmpi17>(state, [] { openClassifiedQuery(); });
}
BENCHMARK(BM_ClassifiedQueryOpen)->Unit(benchmark::kMillisecond);

// A query answered: SQL built, run, its first batch of rows in the model, and every row read through.
// Every row of the query read through a model; the number of rows.
qint64 readAllRows(const RecordSql::Selection& selection) {
  RecordListModel model;
  QString error;
  if (!model.setSelection(selection, &error)) qFatal("%s", qPrintable(error));
  while (model.canFetchMore()) model.fetchMore();
  const qint64 rows = model.rowCount();
  benchmark::DoNotOptimize(model.index(int(rows) - 1, 1).data());
  return rows;
}

void runToEnd(benchmark::State& state, const RecordQueryRecord& query) {
  qint64 rows = 0;
  for (auto _ : state) {
    QString error;
    RecordSql::Selection sel;
    if (!buildRecordQuery(query, &sel, &error)) qFatal("%s", qPrintable(error));
    rows = readAllRows(sel);
  }
  state.counters["rows"] = double(rows);
}

void BM_NameQuery(benchmark::State& state) {
  runToEnd(state, {QStringLiteral("姓名"), QStringLiteral("="), QStringLiteral("受试者12345"), {}});
}
BENCHMARK(BM_NameQuery)->Unit(benchmark::kMillisecond);

void BM_SerialRangeQuery(benchmark::State& state) {
  runToEnd(state,
           {QStringLiteral("ID"), QStringLiteral("between"), QStringLiteral("500000"), QStringLiteral("500200")});
}
BENCHMARK(BM_SerialRangeQuery)->Unit(benchmark::kMillisecond);

void BM_SerialLessQuery(benchmark::State& state) {
  runToEnd(state, {QStringLiteral("ID"), QStringLiteral("<"), QStringLiteral("300"), {}});
}
BENCHMARK(BM_SerialLessQuery)->Unit(benchmark::kMillisecond);

// The record list's first screen for wide conditions (half the archive, a band of ages).
void firstScreen(benchmark::State& state, const RecordQueryRecord& query) {
  Bench::timeOpening<frmmmpi8>(state, [&] { OpenRecordList(query); });
}
void BM_RecordListFirstScreen_Sex(benchmark::State& state) {
  firstScreen(state, {QStringLiteral("性别"), QStringLiteral("="), QStringLiteral("女"), {}});
}
BENCHMARK(BM_RecordListFirstScreen_Sex)->Unit(benchmark::kMillisecond);
void BM_RecordListFirstScreen_AgeBand(benchmark::State& state) {
  firstScreen(state, {QStringLiteral("年龄"), QStringLiteral("between"), QStringLiteral("20"), QStringLiteral("30")});
}
BENCHMARK(BM_RecordListFirstScreen_AgeBand)->Unit(benchmark::kMillisecond);

void BM_DateSearch(benchmark::State& state) {
  qint64 rows = 0;
  for (auto _ : state) {
    rows = readAllRows(RecordSql::buildDate(QDate(2010, 6, 1)));
  }
  state.counters["rows"] = double(rows);
}
BENCHMARK(BM_DateSearch)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) {
  Bench::GuiApp app(argc, argv);
  Bench::TempDataFolder data;
  fillArchive();
  printPlan("all", {});
  printPlan("name", {QStringLiteral("姓名"), QStringLiteral("="), QStringLiteral("x"), {}});
  printPlan("serial range",
            {QStringLiteral("ID"), QStringLiteral("between"), QStringLiteral("1"), QStringLiteral("2")});
  printPlan("sex", {QStringLiteral("性别"), QStringLiteral("="), QStringLiteral("女"), {}});
  printPlan("age band",
            {QStringLiteral("年龄"), QStringLiteral("between"), QStringLiteral("20"), QStringLiteral("30")});
  // The first window of the run pays for loading the fonts.
  std::printf("first record list of the run (fonts loaded): %.0f ms\n",
              Bench::openAndPaint<frmmmpi8>([] { OpenRecordList({}); }));
  Bench::closeWindow<frmmmpi8>();
  return Bench::run(argc, argv);
}
