// From the report window's "打 印" to the preview on screen: openPrintPreview() with a filled
// ReportView, the report written into the preview, the window shown maximised and painted.
#include "platform/PrintWriter.h"
#include "report/Commands.h"
#include "report/PrintReport.h"
#include "report/ReportBuilder.h"
#include "report/frmmmpi5.h"
#include "scoring/Scoring.h"
#include "shell/Fonts.h"
#include "shell/ScaleNames.h"
#include "shell/WindowRegistry.h"
#include "store/DataFolder.h"
#include "test/CurrentTest.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

namespace {
void fillReport() {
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
  Report::BuildReport(t);
}

// Opens the preview and waits until it is painted.
double openShown() {
  QElapsedTimer clock;
  clock.start();
  openPrintPreview();
  frmmmpi5* w = WindowRegistry::find<frmmmpi5>();
  QCoreApplication::processEvents();
  w->repaint();
  return clock.nsecsElapsed() / 1e6;
}

void closePreview() {
  WindowRegistry::close<frmmmpi5>();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

void BM_PrintButtonToPreviewShown(benchmark::State& state) {
  for (auto _ : state) {
    openShown();
    state.PauseTiming();
    closePreview();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PrintButtonToPreviewShown)->Unit(benchmark::kMillisecond);

// The logic alone: the report written into a document without any window.
void BM_PrintReportDocument(benchmark::State& state) {
  PrintWriter w;
  for (auto _ : state) {
    PrintReport(w, false);
    benchmark::DoNotOptimize(w.document().pageCount());
  }
}
BENCHMARK(BM_PrintReportDocument)->Unit(benchmark::kMicrosecond);

// The same document written to a PDF file.
void BM_SavePdf(benchmark::State& state) {
  QTemporaryDir dir;
  PrintWriter w;
  PrintReport(w, false);
  QString error;
  for (auto _ : state)
    if (!w.savePdf(dir.filePath(QStringLiteral("r.pdf")), &error)) state.SkipWithError(qPrintable(error));
}
BENCHMARK(BM_SavePdf)->Unit(benchmark::kMillisecond);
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
  fillReport();
  // The first opening of the run pays for loading the fonts of the page.
  std::printf("first opening in this run: %.1f ms\n", openShown());
  closePreview();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
