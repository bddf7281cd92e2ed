// Opening the report's print preview.
#include "gui/report/Commands.h"
#include "gui/report/frmmmpi5.h"
#include "gui/kit/WindowRegistry.h"

void openPrintPreview() { openPrintPreview(CurrentTest(), ReportView()); }

void openPrintPreview(const CurrentTestRecord& test, const ReportViewRecord& view) {
  // A preview left open from an earlier report would otherwise come to the front with that report.
  if (frmmmpi5* open = WindowRegistry::find<frmmmpi5>()) {
    open->takeReport(test, view);
    WindowRegistry::bringToFront(open);
    return;
  }
  frmmmpi5* opened = WindowRegistry::open<frmmmpi5>();  // it takes the program-wide report as it opens
  if (&test != &CurrentTest() || &view != &ReportView()) opened->takeReport(test, view);
}
