// Print preview of the retest comparison: its page, to look at, print or save as PDF.
#include "gui/records/frmmmpiComparePrint.h"

#include "core/audit/Audit.h"
#include "gui/kit/CurtPrinter.h"

#include <QDir>

// Keeps a copy of one comparison and draws it through CurtPrinter1, for the preview and the
// printer alike. designPreview runs before the signals and the output guard are attached to
// CurtPrinter1. The guard writes the audit row ahead of printing or saving and refuses the output
// when that fails. There is no comparison to draw until takeData supplies one.
frmmmpiComparePrint::frmmmpiComparePrint() {
  setObjectName(QStringLiteral("frmmmpiComparePrint"));
  setWindowTitle(QStringLiteral("明尼苏达多相人格测定（MMPI）重测比较打印"));
  designPreview();
  connect(CurtPrinter1, &CurtPrinter::RenderPreview, this, [this] { Comparison::print(*CurtPrinter1, false, data_); });
  connect(CurtPrinter1, &CurtPrinter::PrintNow, this, [this] { Comparison::print(*CurtPrinter1, true, data_); });
  CurtPrinter1->setOutputGuard([this](CurtPrinter::Output output, const QString& path, QString* refusal) {
    const bool pdf = output == CurtPrinter::Output::Pdf;
    QString why;
    if (Audit::record(pdf ? Audit::Action::ReportPdf : Audit::Action::ReportPrinted, data_.ids,
                      pdf ? QStringLiteral("%1的重测比较写到 %2").arg(data_.name, QDir::toNativeSeparators(path))
                          : QStringLiteral("%1的重测比较送到打印机 %2").arg(data_.name, path),
                      &why))
      return true;
    *refusal = Audit::refusal(pdf ? QStringLiteral("没有存为PDF文件") : QStringLiteral("没有打印"), why);
    return false;
  });
  setWindowState(Qt::WindowMaximized);
}

// data_ is replaced first because later renderings and the guard read it; drawing at once brings
// an already open preview up to date.
void frmmmpiComparePrint::takeData(const Comparison::Data& data) {
  data_ = data;
  CurtPrinter1->setDocumentName(QStringLiteral("MMPI重测比较-") + data_.name);
  Comparison::print(*CurtPrinter1, false, data_);
}
