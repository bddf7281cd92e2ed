// Group print window: preview and printout of a screening list or a group report.
#include "gui/groups/frmmmpiGroupPrint.h"

#include "core/print/Fonts.h"
#include "gui/kit/CurtPrinter.h"

#include <QCloseEvent>

frmmmpiGroupPrint::frmmmpiGroupPrint() {
  setObjectName(QStringLiteral("frmmmpiGroupPrint"));
  resize(900, 760);
  CurtPrinter1 = new CurtPrinter(this);
  CurtPrinter1->setObjectName(QStringLiteral("CurtPrinter1"));
  CurtPrinter1->setGeometry(rect());
  CurtPrinter1->setDocumentFont(Fonts::song(9));
  CurtPrinter1->setFontSize(9);
  connect(CurtPrinter1, &CurtPrinter::RenderPreview, this, [this] {
    if (content_) content_(*CurtPrinter1, false);
  });
  connect(CurtPrinter1, &CurtPrinter::PrintNow, this, [this] {
    if (content_) content_(*CurtPrinter1, true);
  });
  connect(CurtPrinter1, &CurtPrinter::ClosePreview, this, [this] {
    CurtPrinter1->hide();
    if (!close()) CurtPrinter1->show();
  });
}

void frmmmpiGroupPrint::setContent(const QString& title, Content content) {
  setWindowTitle(title);
  CurtPrinter1->setDocumentName(title);
  content_ = std::move(content);
  CurtPrinter1->setDisplayValue(100);
  content_(*CurtPrinter1, false);
}

void frmmmpiGroupPrint::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  CurtPrinter1->setGeometry(rect());
}

void frmmmpiGroupPrint::closeEvent(QCloseEvent* event) {
  if (CurtPrinter1->refuseCloseWhileBusy())
    event->ignore();
  else
    event->accept();
}
