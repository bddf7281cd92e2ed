// Opening the report window.
#include "gui/kit/Dialogs.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/report/Commands.h"
#include "gui/report/frmmmpi6.h"

// An open report window shows the test in hand: the road that fills CurrentTest anew and opens the
// report wants that test's report, not the one still on screen.
bool openReportWindow(ReportOf source) {
  if (frmmmpi6* open = WindowRegistry::find<frmmmpi6>()) {
    if (open->unsaved()) {
      WindowRegistry::bringToFront(open);
      if (!Dialogs::confirm(open, QStringLiteral("当前报告尚未保存，是否放弃？"))) return false;
    }
    open->load(source);
    WindowRegistry::bringToFront(open);
    return true;
  }
  WindowRegistry::open<frmmmpi6>()->setSource(source);
  return true;
}
