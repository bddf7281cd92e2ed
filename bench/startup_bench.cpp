// Start-up costs: filling a new data folder, the main window's load handling, and its first maximised show.
#include "BenchSupport.h"
#include "gui/shell/Frmmmpimain.h"

namespace {
// Each iteration points the data folder at a new empty directory, so ensure has everything to
// create.
void BM_FirstStartDataFolder(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir dir;
    DataFolder::setPath(dir.path());
    state.ResumeTiming();
    QString error;
    if (!DataFolder::ensure(&error)) state.SkipWithError(qPrintable(error));
    state.PauseTiming();
    // Connections to this folder's databases are closed before dir goes out of scope and deletes
    // the files.
    Db::closeAll();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstStartDataFolder)->Unit(benchmark::kMillisecond);

// The folder is set up before the loop, so even the first ensure meets existing files.
void BM_LaterStartDataFolder(benchmark::State& state) {
  Bench::TempDataFolder folder;
  QString error;
  for (auto _ : state) {
    if (!DataFolder::ensure(&error)) state.SkipWithError(qPrintable(error));
  }
}
BENCHMARK(BM_LaterStartDataFolder)->Unit(benchmark::kMillisecond);

// The window is built and destroyed within the iteration, so both count.
void BM_MainWindowLoad(benchmark::State& state) {
  Bench::TempDataFolder folder;
  for (auto _ : state) {
    Frmmmpimain w;
    benchmark::DoNotOptimize(w.layoutList().size());
  }
}
BENCHMARK(BM_MainWindowLoad)->Unit(benchmark::kMillisecond);

void BM_MainWindowLoadAndShowMaximised(benchmark::State& state) {
  Bench::TempDataFolder folder;
  for (auto _ : state) {
    Frmmmpimain w;
    w.showMaximized();
    // Delivers the pending show and resize events; grab then renders the whole window, so painting
    // is included.
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(w.grab().size());
  }
}
BENCHMARK(BM_MainWindowLoadAndShowMaximised)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) {
  Bench::GuiApp app(argc, argv);
  // Set before any window is built, so that they are all laid out with this font.
  QApplication::setFont(Fonts::song(9));
  return Bench::run(argc, argv);
}
