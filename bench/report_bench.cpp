// Opening the report window: the grid, the chart and the analysis text, from CurrentTest to a painted window.
#include "BenchSupport.h"
#include "core/report/ReportBuilder.h"
#include "gui/report/frmmmpi6.h"

#include <cstdio>

namespace {
// A new window: construction (all opening steps), shown and painted once, then closed; the
// milliseconds until it is painted.
double openNewWindow() {
  QElapsedTimer clock;
  clock.start();
  auto* w = new frmmmpi6();
  w->show();
  w->repaint();
  QCoreApplication::processEvents();
  const double ms = clock.nsecsElapsed() / 1e6;
  w->close();
  delete w;
  return ms;
}

void BM_OpenReportWindow(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(openNewWindow());
}
BENCHMARK(BM_OpenReportWindow)->Unit(benchmark::kMillisecond);

// Opening an open window again: the opening steps alone.
void BM_ReloadReportWindow(benchmark::State& state) {
  frmmmpi6 w;
  w.show();
  QCoreApplication::processEvents();
  for (auto _ : state) {
    w.load();
    w.repaint();
  }
}
BENCHMARK(BM_ReloadReportWindow)->Unit(benchmark::kMillisecond);

// The logic without widgets: snapshots, view, chart, analysis file read.
void BM_BuildReport(benchmark::State& state) {
  for (auto _ : state) {
    Report::BuildReport(CurrentTest());
    benchmark::DoNotOptimize(ReportView().chart.constBits());
  }
}
BENCHMARK(BM_BuildReport)->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char** argv) {
  Bench::GuiApp app(argc, argv);
  Bench::TempDataFolder data;
  // An administered test: its answer sheet with a few items left out, so the omitted list is built too.
  CurrentTestRecord& test = Bench::fillSampleTest();
  test.answers = QByteArray(399, '1');
  for (int item = 7; item <= 399; item += 40) test.answers[item - 1] = '0';
  // The first opening of the run pays for loading the fonts.
  std::printf("first opening in this run: %.1f ms\n", openNewWindow());
  return Bench::run(argc, argv);
}
