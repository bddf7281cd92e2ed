// The preview fills the window; a close while it prints is refused with its message.
#include "gui/kit/PreviewWindow.h"

#include "core/print/Fonts.h"
#include "gui/kit/CurtPrinter.h"
#include "gui/kit/Layout.h"

#include <QCloseEvent>

PreviewWindow::PreviewWindow(QWidget* parent) : QWidget(parent) {
  CurtPrinter1 = new CurtPrinter(this);
  CurtPrinter1->setObjectName(QStringLiteral("CurtPrinter1"));
  CurtPrinter1->setDocumentFont(Fonts::song(9));
  CurtPrinter1->setGeometry(rect());
}

void PreviewWindow::designPreview() {
  resize(twips(10170), twips(7635));
  CenterForm(this);
  CurtPrinter1->setGeometry(rect());
  CurtPrinter1->setToolbarStyle(2);
  CurtPrinter1->setToolbarColor(palette().color(QPalette::Button));
  CurtPrinter1->setForeColor(palette().color(QPalette::WindowText));
  connect(CurtPrinter1, &CurtPrinter::ClosePreview, this, &QWidget::close);
}

void PreviewWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  CurtPrinter1->setGeometry(rect());
}

void PreviewWindow::closeEvent(QCloseEvent* event) {
  if (CurtPrinter1->refuseCloseWhileBusy())
    event->ignore();
  else
    event->accept();
}
