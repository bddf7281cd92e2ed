// Print preview of the retest comparison: its page, to look at, print or save as PDF.
#include "gui/records/frmmmpiComparePrint.h"

#include "gui/kit/CurtPrinter.h"
#include "gui/kit/Layout.h"

frmmmpiComparePrint::frmmmpiComparePrint() {
  setObjectName(QStringLiteral("frmmmpiComparePrint"));
  setWindowTitle(QStringLiteral("明尼苏达多相人格测定（MMPI）重测比较打印"));
  resize(twips(10170), twips(7635));
  CenterForm(this);
  CurtPrinter1->setGeometry(rect());
  CurtPrinter1->setToolbarStyle(2);
  CurtPrinter1->setToolbarColor(palette().color(QPalette::Button));
  CurtPrinter1->setForeColor(palette().color(QPalette::WindowText));
  connect(CurtPrinter1, &CurtPrinter::RenderPreview, this, [this] { Comparison::print(*CurtPrinter1, false, data_); });
  connect(CurtPrinter1, &CurtPrinter::PrintNow, this, [this] { Comparison::print(*CurtPrinter1, true, data_); });
  connect(CurtPrinter1, &CurtPrinter::ClosePreview, this, &QWidget::close);
  setWindowState(Qt::WindowMaximized);
}

void frmmmpiComparePrint::takeData(const Comparison::Data& data) {
  data_ = data;
  CurtPrinter1->setDocumentName(QStringLiteral("MMPI重测比较-") + data_.name);
  Comparison::print(*CurtPrinter1, false, data_);
}
