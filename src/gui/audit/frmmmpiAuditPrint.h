// Print preview of the audit trail: the rows the audit window shows, to look at, print or save as PDF.
#pragma once

#include "core/audit/Audit.h"

#include "gui/kit/PreviewWindow.h"

class frmmmpiAuditPrint : public PreviewWindow {
  Q_OBJECT
 public:
  frmmmpiAuditPrint();

  // The rows this preview shows and prints from now on, and the words for which rows they are.
  void takeRows(const QString& filterText, const QList<Audit::Entry>& rows);

 private:
  QString filterText_;
  QList<Audit::Entry> rows_;
};
