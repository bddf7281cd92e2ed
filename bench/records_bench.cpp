// The record list and the searches on an archive of a million records: first screen and query answers.
#include "records/Commands.h"
#include "records/RecordSql.h"
#include "records/frmmmpi17.h"
#include "records/frmmmpi8.h"
#include "shell/Fonts.h"
#include "shell/WindowRegistry.h"
#include "store/DataFolder.h"
#include "store/Database.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>
#include <random>

namespace {
constexpr int kRecords = 1'000'000;
constexpr int kNames = 20'000;  // about 50 records per name

// One transaction of bound inserts into `user`.
void fillArchive() {
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  QElapsedTimer clock;
  clock.start();
  std::mt19937 random(399);
  db.transaction();
  QSqlQuery q(db);
  q.prepare(QStringLiteral(
      "INSERT INTO \"user\" (\"姓名\", \"性别\", \"年龄\", \"文化\", \"职业\", \"民族\", \"来源\", \"地址\", "
      "\"测试日期\", "
      "\"L\", \"F\", \"K\", \"HY\", \"D\", \"HS\", \"Pd\", \"mf-m\", \"mf-f\", \"Pa\", \"Pt\", \"Sc\", \"Ma\", \"Si\") "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
  const QDate first(2000, 1, 1);
  for (int i = 0; i < kRecords; ++i) {
    q.addBindValue(QStringLiteral("受试者%1").arg(int(random() % kNames)));
    q.addBindValue(i % 2 ? QStringLiteral("男") : QStringLiteral("女"));
    q.addBindValue(double(16 + random() % 60));
    q.addBindValue(QStringLiteral("本科"));
    q.addBindValue(QStringLiteral("教师"));
    q.addBindValue(QStringLiteral("汉"));
    q.addBindValue(QStringLiteral("门诊"));
    q.addBindValue(QStringLiteral("北京市海淀区"));
    q.addBindValue(first.addDays(int(random() % 9000)).toString(QStringLiteral("yyyy-MM-dd")));
    for (int k = 0; k < 14; ++k) q.addBindValue(int(random() % 60));
    if (!q.exec()) qFatal("%s", qPrintable(q.lastError().text()));
  }
  db.commit();
  std::printf("fixture: %d records in one transaction in %.1f s\n", kRecords, clock.elapsed() / 1000.0);
}

void printPlan(const char* what, const RecordQueryRecord& query) {
  QString sql, error;
  QVariantList binds;
  if (!buildRecordQuery(query, &sql, &binds, &error)) qFatal("%s", qPrintable(error));
  QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
  q.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
  for (const QVariant& v : binds) q.addBindValue(v);
  q.exec();
  while (q.next()) std::printf("plan %-14s %s\n", what, qPrintable(q.value(3).toString()));
}

// The record list on all records: built, shown and painted (its first screen).
void BM_RecordListFirstScreen_All(benchmark::State& state) {
  for (auto _ : state) {
    OpenRecordList({});
    auto* w = WindowRegistry::find<frmmmpi8>();
    w->repaint();
    QCoreApplication::processEvents();
    state.PauseTiming();
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RecordListFirstScreen_All)->Unit(benchmark::kMillisecond);

// The classified query window also shows all records as it opens.
void BM_ClassifiedQueryOpen(benchmark::State& state) {
  for (auto _ : state) {
    openClassifiedQuery();
    auto* w = WindowRegistry::find<frmmmpi17>();
    w->repaint();
    QCoreApplication::processEvents();
    state.PauseTiming();
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ClassifiedQueryOpen)->Unit(benchmark::kMillisecond);

// A query answered: SQL built, run, its first batch of rows in the model, and every row read through.
void runToEnd(benchmark::State& state, const RecordQueryRecord& query) {
  qint64 rows = 0;
  for (auto _ : state) {
    QString sql, error;
    QVariantList binds;
    if (!buildRecordQuery(query, &sql, &binds, &error)) qFatal("%s", qPrintable(error));
    QSqlQueryModel model;
    if (!RecordSql::run(model, sql, binds, &error)) qFatal("%s", qPrintable(error));
    while (model.canFetchMore()) model.fetchMore();
    rows = model.rowCount();
    benchmark::DoNotOptimize(model.index(rows - 1, 1).data());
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
  for (auto _ : state) {
    OpenRecordList(query);
    auto* w = WindowRegistry::find<frmmmpi8>();
    w->repaint();
    QCoreApplication::processEvents();
    state.PauseTiming();
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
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
    QString sql;
    QVariantList binds;
    RecordSql::buildDate(QDate(2010, 6, 1), &sql, &binds);
    QSqlQueryModel model;
    QString error;
    if (!RecordSql::run(model, sql, binds, &error)) qFatal("%s", qPrintable(error));
    while (model.canFetchMore()) model.fetchMore();
    rows = model.rowCount();
  }
  state.counters["rows"] = double(rows);
}
BENCHMARK(BM_DateSearch)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir runtime;
  qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  QApplication app(argc, argv);
  Fonts::installSubstitutions();
  QTemporaryDir data;
  DataFolder::setPath(data.path());
  QString error;
  if (!DataFolder::ensure(&error)) qFatal("%s", qPrintable(error));
  fillArchive();
  printPlan("all", {});
  printPlan("name", {QStringLiteral("姓名"), QStringLiteral("="), QStringLiteral("x"), {}});
  printPlan("serial range",
            {QStringLiteral("ID"), QStringLiteral("between"), QStringLiteral("1"), QStringLiteral("2")});
  printPlan("sex", {QStringLiteral("性别"), QStringLiteral("="), QStringLiteral("女"), {}});
  printPlan("age band",
            {QStringLiteral("年龄"), QStringLiteral("between"), QStringLiteral("20"), QStringLiteral("30")});
  {
    // The first window of the run pays for loading the fonts.
    QElapsedTimer clock;
    clock.start();
    OpenRecordList({});
    auto* w = WindowRegistry::find<frmmmpi8>();
    w->repaint();
    QCoreApplication::processEvents();
    std::printf("first record list of the run (fonts loaded): %lld ms\n", static_cast<long long>(clock.elapsed()));
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  WindowRegistry::close<frmmmpi8>();
  Db::closeAll();
  return 0;
}
