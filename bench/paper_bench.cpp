// One key of a paper sheet's entry: from the key press to the next cell shown with the cursor on it
// (the window repaints what the key changed); and the write of a pass that follows the keys, into the
// records database (WAL, full sync).
#include "BenchSupport.h"
#include "core/session/PaperStore.h"
#include "gui/session/frmmmpiPaper.h"

#include <QKeyEvent>
#include <QTableWidget>
#include <algorithm>
#include <chrono>
#include <vector>

namespace {
frmmmpiPaper* openEntry() {
  CurrentTestRecord& test = Bench::fillSampleTest();
  const qint64 id = PaperStore::begin(test, QStringLiteral("录入员"));
  frmmmpiPaper* w = WindowRegistry::open<frmmmpiPaper>();
  w->load(id);
  QApplication::setActiveWindow(w);
  QCoreApplication::processEvents();
  return w;
}

void BM_PaperKeyToNextCell(benchmark::State& state) {
  frmmmpiPaper* w = openEntry();
  QWidget* target = w->fg1;
  std::vector<double> us;
  const char keys[] = {'1', '2', '0'};
  int k = 0;
  for (auto _ : state) {
    if (w->pass().cursor() == PaperEntry::kItems - 1) {
      state.PauseTiming();
      QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
      QApplication::sendEvent(target, &home);
      QCoreApplication::processEvents();
      state.ResumeTiming();
    }
    const int before = w->pass().cursor();
    const QString text(QLatin1Char(keys[k++ % 3]));
    const auto start = std::chrono::steady_clock::now();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_1, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
    QCoreApplication::processEvents();  // the typed cell and the cursor's next cell painted
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    if (w->pass().cursor() == before) state.SkipWithError("the key did not move the cursor");
  }
  std::sort(us.begin(), us.end());
  if (!us.empty()) {
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["p90_us"] = us[us.size() * 9 / 10];
    state.counters["max_us"] = us.back();
  }
  w->close();
  QCoreApplication::processEvents();
}

BENCHMARK(BM_PaperKeyToNextCell)->Unit(benchmark::kMicrosecond)->Iterations(1000);

void BM_PaperPassWrite(benchmark::State& state) {
  const qint64 id = PaperStore::begin(Bench::fillSampleTest(), QStringLiteral("录入员"));
  PaperEntry::Pass pass;
  for (auto _ : state) {
    pass.type('1');
    if (!PaperStore::savePass(id, pass)) state.SkipWithError("the pass was not written");
  }
}
BENCHMARK(BM_PaperPassWrite)->Unit(benchmark::kMicrosecond)->Iterations(300);
}  // namespace

int main(int argc, char** argv) {
  Bench::GuiApp app(argc, argv);
  // On disk, so that the full sync of each write is part of the second figure (MMPI_BENCH_DIR chooses where).
  Bench::TempDataFolder data(qEnvironmentVariable("MMPI_BENCH_DIR", QDir::currentPath()));
  return Bench::run(argc, argv);
}
