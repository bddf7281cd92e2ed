// What the benchmark programs share: the application on the offscreen platform, a data folder of its
// own filled from the shipped set, a test in hand and stored records to work on, the timing of a
// window from opening to painted, and the run itself.
#pragma once

#include "core/scoring/Scoring.h"
#include "core/print/Fonts.h"
#include "core/scoring/ScaleNames.h"
#include "gui/kit/WindowRegistry.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/session/CurrentTest.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <array>
#include <functional>

namespace Bench {

// The offscreen platform unless a display is named, and a private runtime folder; made before the
// application object.
struct Platform {
  QTemporaryDir runtime;
  Platform() {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
      qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  }
};

// The widget application of a benchmark with the program's font substitutions.
struct GuiApp {
  Platform platform;
  QApplication app;
  GuiApp(int& argc, char** argv) : app(argc, argv) { Fonts::installSubstitutions(); }
};

// A data folder of its own, filled from the shipped set; under parent when given (to measure on a
// chosen disk), otherwise in the system's temporary folder. Its databases are closed before it goes.
class TempDataFolder {
 public:
  explicit TempDataFolder(const QString& parent = {})
      : dir_(QDir(parent.isEmpty() ? QDir::tempPath() : parent).filePath(QStringLiteral("mmpi-bench-XXXXXX"))) {
    DataFolder::setPath(dir_.path());
    QString error;
    if (!DataFolder::ensure(&error)) qFatal("%s", qPrintable(error));
  }
  ~TempDataFolder() { Db::closeAll(); }
  TempDataFolder(const TempDataFolder&) = delete;
  TempDataFolder& operator=(const TempDataFolder&) = delete;

  QString path() const { return dir_.path(); }

 private:
  QTemporaryDir dir_;
};

// CurrentTest holds a subject with her raw scores and their T-scores from the data folder's norms.
inline CurrentTestRecord& fillSampleTest() {
  fillScaleNames();
  CurrentTestRecord& t = CurrentTest();
  t.clearForNewTest();
  t.name = QStringLiteral("张三");
  t.sex = QStringLiteral("女");
  t.age = QStringLiteral("25");
  t.education = QStringLiteral("本科");
  t.occupation = QStringLiteral("教师");
  t.nation = QStringLiteral("汉");
  t.test_date = QStringLiteral("2024.05.06");
  t.source = QStringLiteral("咨询");
  t.address = QStringLiteral("北京市海淀区 1 号");
  t.raw = {3, 12, 14, 25, 30, 12, 22, 30, 33, 14, 20, 30, 22, 35};
  QString error;
  if (!Scoring::LoadAllNorms(t, &error) || !Scoring::ComputeTScores(t, &error)) qFatal("%s", qPrintable(error));
  return t;
}

// What varies between the stored records of a benchmark; the other personal data are the same for all.
struct StoredPerson {
  QString name;
  QString sex;
  double age = 0;
  QString testDate;  // yyyy-MM-dd
  std::array<int, 14> raw{};
};

// Appends count records to `user` in one transaction of bound inserts; person(i) gives record i.
inline void storeRecords(int count, const std::function<StoredPerson(int)>& person) {
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  db.transaction();
  QSqlQuery q(db);
  q.prepare(QStringLiteral(
      "INSERT INTO \"user\" (\"姓名\", \"性别\", \"年龄\", \"文化\", \"职业\", \"民族\", \"来源\", \"地址\", "
      "\"测试日期\", "
      "\"L\", \"F\", \"K\", \"HY\", \"D\", \"HS\", \"Pd\", \"mf-m\", \"mf-f\", \"Pa\", \"Pt\", \"Sc\", \"Ma\", \"Si\") "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
  for (int i = 0; i < count; ++i) {
    const StoredPerson p = person(i);
    for (const QVariant& v :
         {QVariant(p.name), QVariant(p.sex), QVariant(p.age), QVariant(QStringLiteral("本科")),
          QVariant(QStringLiteral("教师")), QVariant(QStringLiteral("汉")), QVariant(QStringLiteral("门诊")),
          QVariant(QStringLiteral("北京市海淀区")), QVariant(p.testDate)})
      q.addBindValue(v);
    for (int r : p.raw) q.addBindValue(r);
    if (!q.exec()) qFatal("%s", qPrintable(q.lastError().text()));
  }
  if (!db.commit()) qFatal("%s", qPrintable(db.lastError().text()));
}

// Runs the benchmarks named on the command line; main's return value.
inline int run(int& argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// Milliseconds from open() until the window of class W that it opened is shown and painted.
template <class W, class Open>
double openAndPaint(Open open) {
  QElapsedTimer clock;
  clock.start();
  open();
  W* w = WindowRegistry::find<W>();
  if (!w) qFatal("the window did not open");
  w->repaint();
  QCoreApplication::processEvents();
  return clock.nsecsElapsed() / 1e6;
}

// Closes the window of class W and lets it be deleted.
template <class W>
void closeWindow() {
  WindowRegistry::close<W>();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

// The benchmark loop of a window's opening: each iteration opens and paints it; closing is not timed.
template <class W, class Open>
void timeOpening(benchmark::State& state, Open open) {
  for (auto _ : state) {
    openAndPaint<W>(open);
    state.PauseTiming();
    closeWindow<W>();
    state.ResumeTiming();
  }
}

}  // namespace Bench
