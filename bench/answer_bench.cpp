// One answer in the item window: from the key press to the next item on show, the answer committed
// to the records database (WAL, full sync) on the way.
#include "BenchSupport.h"
#include "gui/session/Commands.h"
#include "gui/session/frmmmpi1.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <vector>

namespace {
void BM_AnswerByKey(benchmark::State& state) {
  openItemWindow();
  frmmmpi1* w = WindowRegistry::find<frmmmpi1>();
  QApplication::setActiveWindow(w);
  QCoreApplication::processEvents();
  w->Command2->setFocus();
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : w;
  std::vector<double> us;
  for (auto _ : state) {
    if (w->Label1[2]->text() == QLatin1String("399")) {
      state.PauseTiming();
      for (int i = 0; i < 398; ++i) w->Command3->click();
      state.ResumeTiming();
    }
    const QString before = w->Label1[2]->text();
    const auto start = std::chrono::steady_clock::now();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
    QApplication::sendEvent(target, &release);
    w->repaint();  // the next item painted
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    if (w->Label1[2]->text() == before) state.SkipWithError("the key did not answer");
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
BENCHMARK(BM_AnswerByKey)->Unit(benchmark::kMicrosecond)->Iterations(1000);
}  // namespace

int main(int argc, char** argv) {
  Bench::GuiApp app(argc, argv);
  // On disk, so that the full sync of every answer is part of the figure (MMPI_BENCH_DIR chooses where).
  Bench::TempDataFolder data(qEnvironmentVariable("MMPI_BENCH_DIR", QDir::currentPath()));
  return Bench::run(argc, argv);
}
