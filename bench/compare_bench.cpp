// The retest comparison of five tests of one subject: the window opened from a record, and the logic
// (reading and rescoring the records, the table, the chart) without widgets.
#include "BenchSupport.h"
#include "core/report/Comparison.h"
#include "gui/records/frmmmpiCompare.h"

#include <cstdio>

namespace {
QList<qint64> g_ids;

// A new window for the newest record: its subject's tests listed and five compared, shown and
// painted once; the milliseconds until it is painted.
double openWindow() {
  QElapsedTimer clock;
  clock.start();
  auto* w = new frmmmpiCompare();
  if (!w->load(g_ids.last(), nullptr)) qFatal("comparison did not open");
  w->show();
  w->repaint();
  QCoreApplication::processEvents();
  const double ms = clock.nsecsElapsed() / 1e6;
  w->close();
  delete w;
  return ms;
}

void BM_OpenComparisonOfFive(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(openWindow());
}
BENCHMARK(BM_OpenComparisonOfFive)->Unit(benchmark::kMillisecond);

void BM_ComparisonOfFiveWithoutWidgets(benchmark::State& state) {
  for (auto _ : state) {
    Comparison::Data data;
    QString error;
    if (!Comparison::load(g_ids, &data, &error)) qFatal("%s", qPrintable(error));
    benchmark::DoNotOptimize(Comparison::tableTexts(data));
    benchmark::DoNotOptimize(Comparison::drawChart(data, 2).constBits());
  }
}
BENCHMARK(BM_ComparisonOfFiveWithoutWidgets)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) {
  Bench::GuiApp app(argc, argv);
  Bench::TempDataFolder data;
  // Five tests of one subject among a thousand other records.
  Bench::storeRecords(1005, [](int i) {
    Bench::StoredPerson p;
    const bool retest = i >= 1000;
    p.name = retest ? QStringLiteral("李明") : QStringLiteral("受试者%1").arg(i);
    p.sex = QStringLiteral("男");
    p.age = 30;
    p.testDate = QStringLiteral("20%1-03-01").arg(retest ? 20 + i - 1000 : 10 + i % 10);
    for (int k = 0; k < 14; ++k) p.raw[size_t(k)] = 10 + (i * 7 + k * 3) % 20;
    return p;
  });
  for (qint64 id = 1001; id <= 1005; ++id) g_ids << id;
  std::printf("first opening in this run: %.1f ms\n", openWindow());
  return Bench::run(argc, argv);
}
