// Print preview of the audit trail.
#include "gui/audit/frmmmpiAuditPrint.h"

#include "core/audit/AuditPrint.h"
#include "gui/kit/CurtPrinter.h"

#include <QDir>

frmmmpiAuditPrint::frmmmpiAuditPrint() {
  setObjectName(QStringLiteral("frmmmpiAuditPrint"));
  setWindowTitle(QStringLiteral("审计记录打印"));
  designPreview();
  CurtPrinter1->setDocumentName(QStringLiteral("审计记录"));
  connect(CurtPrinter1, &CurtPrinter::RenderPreview, this,
          [this] { Audit::printTrail(*CurtPrinter1, false, filterText_, rows_); });
  connect(CurtPrinter1, &CurtPrinter::PrintNow, this,
          [this] { Audit::printTrail(*CurtPrinter1, true, filterText_, rows_); });
  // The trail names subjects in its details: a printout of it is on the trail too, as its CSV is.
  CurtPrinter1->setOutputGuard([this](CurtPrinter::Output output, const QString& path, QString* refusal) {
    const bool pdf = output == CurtPrinter::Output::Pdf;
    QString why;
    if (Audit::record(
            Audit::Action::Export, {},
            pdf ? QStringLiteral("审计记录 %1 条写到 %2").arg(rows_.size()).arg(QDir::toNativeSeparators(path))
                : QStringLiteral("审计记录 %1 条送到打印机 %2").arg(rows_.size()).arg(path),
            &why))
      return true;
    *refusal = Audit::refusal(pdf ? QStringLiteral("没有存为PDF文件") : QStringLiteral("没有打印"), why);
    return false;
  });
}

void frmmmpiAuditPrint::takeRows(const QString& filterText, const QList<Audit::Entry>& rows) {
  filterText_ = filterText;
  rows_ = rows;
  Audit::printTrail(*CurtPrinter1, false, filterText_, rows_);
}
