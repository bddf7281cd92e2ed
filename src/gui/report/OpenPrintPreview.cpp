// Opening the report's print preview.
#include "gui/report/Commands.h"
#include "gui/report/frmmmpi5.h"
#include "gui/kit/WindowRegistry.h"

void openPrintPreview() {
  // A preview left open from an earlier report would otherwise come to the front with that report.
  if (frmmmpi5* open = WindowRegistry::find<frmmmpi5>()) open->takeReport();
  WindowRegistry::open<frmmmpi5>();
}
