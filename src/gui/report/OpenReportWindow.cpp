// Opening the report window.
#include "gui/report/Commands.h"
#include "gui/report/frmmmpi6.h"
#include "gui/kit/WindowRegistry.h"

// An open report window shows the test in hand: the road that fills CurrentTest anew and opens the
// report wants that test's report, not the one still on screen.
void openReportWindow() {
  if (frmmmpi6* open = WindowRegistry::find<frmmmpi6>()) {
    open->load();
    WindowRegistry::bringToFront(open);
    return;
  }
  WindowRegistry::open<frmmmpi6>();
}
