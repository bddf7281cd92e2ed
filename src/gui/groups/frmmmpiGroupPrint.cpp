// Group print window: preview and printout of a screening list or a group report.
#include "gui/groups/frmmmpiGroupPrint.h"

#include "gui/kit/CurtPrinter.h"

// Shows and prints whatever document function setContent() was given, running it at once for the
// preview and again for each refresh or printout, so it must be repeatable.
frmmmpiGroupPrint::frmmmpiGroupPrint() {
  setObjectName(QStringLiteral("frmmmpiGroupPrint"));
  resize(900, 760);
  CurtPrinter1->setGeometry(rect());
  CurtPrinter1->setFontSize(9);
  connect(CurtPrinter1, &CurtPrinter::RenderPreview, this, [this] {
    if (content_) content_(*CurtPrinter1, false);
  });
  connect(CurtPrinter1, &CurtPrinter::PrintNow, this, [this] {
    if (content_) content_(*CurtPrinter1, true);
  });
  connect(CurtPrinter1, &CurtPrinter::ClosePreview, this, [this] {
    CurtPrinter1->hide();
    // Closing can be refused; the preview hidden just before is then shown again.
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
