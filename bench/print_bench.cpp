// From the report window's "打 印" to the preview on screen: openPrintPreview() with a filled
// ReportView, the report written into the preview, the window shown maximised and painted.
#include "BenchSupport.h"
#include "core/print/PrintWriter.h"
#include "gui/report/Commands.h"
#include "core/report/PrintReport.h"
#include "core/report/ReportBuilder.h"
#include "gui/report/frmmmpi5.h"

#include <cstdio>

namespace {
void BM_PrintButtonToPreviewShown(benchmark::State& state) {
  Bench::timeOpening<frmmmpi5>(state, [] { openPrintPreview(); });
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
  Bench::GuiApp app(argc, argv);
  Bench::TempDataFolder data;
  Report::BuildReport(Bench::fillSampleTest());
  // The first opening of the run pays for loading the fonts of the page.
  std::printf("first opening in this run: %.1f ms\n", Bench::openAndPaint<frmmmpi5>([] { openPrintPreview(); }));
  Bench::closeWindow<frmmmpi5>();
  return Bench::run(argc, argv);
}
