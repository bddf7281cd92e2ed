// Print preview window of the report: the printed page of the report in hand, to look at and to print.
#include "gui/report/frmmmpi5.h"

#include "core/audit/Audit.h"
#include "core/report/PrintReport.h"
#include "gui/kit/CurtPrinter.h"

#include <QDir>

frmmmpi5::frmmmpi5(QWidget* parent) : PreviewWindow(parent) {
  setObjectName(QStringLiteral("frmmmpi5"));
  setWindowTitle(QStringLiteral("明尼苏达多相人格测定（MMPI）报告打印（1）"));
  designPreview();

  connect(CurtPrinter1, &CurtPrinter::RenderPreview, this, [this] { PrintReport(*CurtPrinter1, false, test_, view_); });
  connect(CurtPrinter1, &CurtPrinter::PrintNow, this, [this] { PrintReport(*CurtPrinter1, true, test_, view_); });
  // A stored record's report is printed or written to PDF only with its row on the audit trail.
  CurtPrinter1->setOutputGuard([this](CurtPrinter::Output output, const QString& path, QString* refusal) {
    if (test_.record_id == 0) return true;
    const bool pdf = output == CurtPrinter::Output::Pdf;
    QString why;
    if (Audit::record(pdf ? Audit::Action::ReportPdf : Audit::Action::ReportPrinted, {test_.record_id},
                      pdf ? QStringLiteral("%1的报告写到 %2").arg(test_.name, QDir::toNativeSeparators(path))
                          : QStringLiteral("%1的报告送到打印机 %2").arg(test_.name, path),
                      &why))
      return true;
    *refusal = Audit::refusal(pdf ? QStringLiteral("报告没有存为PDF文件") : QStringLiteral("报告没有打印"), why);
    return false;
  });

  ReportTitle() = QStringLiteral("明尼苏达多相人格测试报告");
  takeReport(CurrentTest(), ReportView());
  setWindowState(Qt::WindowMaximized);
}

void frmmmpi5::takeReport(const CurrentTestRecord& test, const ReportViewRecord& view) {
  test_ = test;
  view_ = view;
  CurtPrinter1->setDocumentName(QStringLiteral("MMPI报告-") + test_.name);
  PrintReport(*CurtPrinter1, false, test_, view_);
}
