// Opening the report window: the grid, the chart and the analysis text, from CurrentTest to a painted window.
#include "report/ReportBuilder.h"
#include "report/frmmmpi6.h"
#include "scoring/Scoring.h"
#include "shell/Fonts.h"
#include "shell/ScaleNames.h"
#include "store/DataFolder.h"
#include "test/CurrentTest.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

namespace {
void fillTest() {
  fillScaleNames();
  CurrentTestRecord& t = CurrentTest();
  t.clearForNewTest();
  t.name = QStringLiteral("张三");
  t.sex = QStringLiteral("女");
  t.age = QStringLiteral("25");
  t.test_date = QStringLiteral("2024.05.06");
  t.raw = {3, 12, 14, 25, 30, 12, 22, 30, 33, 14, 20, 30, 22, 35};
  QString error;
  if (!Scoring::LoadAllNorms(t, &error) || !Scoring::ComputeTScores(t, &error)) qFatal("%s", qPrintable(error));
}

// A new window: construction (all opening steps), shown and painted once, then closed.
void BM_OpenReportWindow(benchmark::State& state) {
  for (auto _ : state) {
    auto* w = new frmmmpi6();
    w->show();
    w->repaint();
    QCoreApplication::processEvents();
    w->close();
    delete w;
  }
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
  fillTest();
  {
    // The first opening of the run pays for loading the fonts.
    QElapsedTimer clock;
    clock.start();
    auto* w = new frmmmpi6();
    w->show();
    w->repaint();
    QCoreApplication::processEvents();
    std::printf("first opening in this run: %.1f ms\n", clock.nsecsElapsed() / 1e6);
    delete w;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
