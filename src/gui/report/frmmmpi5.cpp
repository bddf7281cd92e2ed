// Print preview window of the report: the printed page of the report in hand, to look at and to print.
#include "gui/report/frmmmpi5.h"

#include "core/report/PrintReport.h"
#include "gui/kit/CurtPrinter.h"
#include "gui/kit/Layout.h"

frmmmpi5::frmmmpi5(QWidget* parent) : PreviewWindow(parent) {
  setObjectName(QStringLiteral("frmmmpi5"));
  setWindowTitle(QStringLiteral("明尼苏达多相人格测定（MMPI）报告打印（1）"));
  resize(twips(10170), twips(7635));
  CenterForm(this);
  CurtPrinter1->setGeometry(rect());

  CurtPrinter1->setToolbarStyle(2);
  CurtPrinter1->setToolbarColor(palette().color(QPalette::Button));
  CurtPrinter1->setForeColor(palette().color(QPalette::WindowText));

  connect(CurtPrinter1, &CurtPrinter::RenderPreview, this, [this] { PrintReport(*CurtPrinter1, false, test_, view_); });
  connect(CurtPrinter1, &CurtPrinter::PrintNow, this, [this] { PrintReport(*CurtPrinter1, true, test_, view_); });
  connect(CurtPrinter1, &CurtPrinter::ClosePreview, this, &QWidget::close);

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
