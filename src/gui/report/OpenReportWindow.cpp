// Opening the report window.
#include "core/audit/Audit.h"
#include "gui/kit/Dialogs.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/report/Commands.h"
#include "gui/report/frmmmpi6.h"

// An open report window shows the test in hand: the road that fills CurrentTest anew and opens the
// report wants that test's report, not the one still on screen.
bool openReportWindow(ReportOf source) {
  frmmmpi6* open = WindowRegistry::find<frmmmpi6>();
  if (open && open->unsaved()) {
    WindowRegistry::bringToFront(open);
    if (!Dialogs::confirm(open, QStringLiteral("当前报告尚未保存，是否放弃？"))) return false;
  }
  CurrentTestRecord& test = CurrentTest();
  if (source == ReportOf::NewResult) test.record_id = 0;
  // A stored record's report is on the trail. One whose row cannot be written is still shown, since
  // nothing leaves the screen, and the counsellor is told; printing and PDF are refused then.
  QString auditError;
  const bool audited = source != ReportOf::StoredRecord || test.record_id == 0 ||
                       Audit::record(Audit::Action::ReportOpened, {test.record_id},
                                     QStringLiteral("%1的报告").arg(test.name), &auditError);
  if (open) {
    open->load(source);
    WindowRegistry::bringToFront(open);
  } else {
    open = WindowRegistry::open<frmmmpi6>();
    open->setSource(source);
  }
  if (!audited)
    Dialogs::message(open, QStringLiteral("查看这份报告未能写入审计记录：\n%1").arg(auditError), {},
                     Dialogs::Icon::Warning);
  return true;
}
