// Start-up costs: filling a new data folder, the main window's load handling, and its first maximised show.
#include "shell/Fonts.h"
#include "shell/Frmmmpimain.h"
#include "store/DataFolder.h"
#include "store/Database.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QTemporaryDir>

namespace {
void BM_FirstStartDataFolder(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir dir;
    DataFolder::setPath(dir.path());
    state.ResumeTiming();
    QString error;
    if (!DataFolder::ensure(&error)) state.SkipWithError(qPrintable(error));
    state.PauseTiming();
    Db::closeAll();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstStartDataFolder)->Unit(benchmark::kMillisecond);

void BM_LaterStartDataFolder(benchmark::State& state) {
  QTemporaryDir dir;
  DataFolder::setPath(dir.path());
  QString error;
  DataFolder::ensure(&error);
  for (auto _ : state) {
    if (!DataFolder::ensure(&error)) state.SkipWithError(qPrintable(error));
  }
  Db::closeAll();
}
BENCHMARK(BM_LaterStartDataFolder)->Unit(benchmark::kMillisecond);

void BM_MainWindowLoad(benchmark::State& state) {
  QTemporaryDir dir;
  DataFolder::setPath(dir.path());
  QString error;
  DataFolder::ensure(&error);
  for (auto _ : state) {
    Frmmmpimain w;
    benchmark::DoNotOptimize(w.layoutList().size());
  }
  Db::closeAll();
}
BENCHMARK(BM_MainWindowLoad)->Unit(benchmark::kMillisecond);

void BM_MainWindowLoadAndShowMaximised(benchmark::State& state) {
  QTemporaryDir dir;
  DataFolder::setPath(dir.path());
  QString error;
  DataFolder::ensure(&error);
  for (auto _ : state) {
    Frmmmpimain w;
    w.showMaximized();
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(w.grab().size());
  }
  Db::closeAll();
}
BENCHMARK(BM_MainWindowLoadAndShowMaximised)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  Fonts::installSubstitutions();
  QApplication::setFont(Fonts::song(9));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
