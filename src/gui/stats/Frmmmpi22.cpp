// Statistics print window: preview and printout of the overall statistics table.
#include "gui/stats/Frmmmpi22.h"

#include "gui/kit/CurtPrinter.h"
#include "gui/kit/Dialogs.h"
#include "core/print/Fonts.h"
#include "gui/kit/Layout.h"
#include "gui/kit/WindowRegistry.h"
#include "core/stats/PrintTexts.h"
#include "core/stats/StatsTable.h"
#include "gui/stats/frmmmpi12.h"

#include <QCloseEvent>
#include <QTableWidget>
#include <memory>

Frmmmpi22::Frmmmpi22() {
  setObjectName(QStringLiteral("Frmmmpi22"));
  // The title bar is left blank; an empty title would make Qt show the program's internal name.
  setWindowTitle(QStringLiteral(" "));
  resize(twips(4680), twips(4560));

  CurtPrinter1 = new CurtPrinter(this);
  CurtPrinter1->setObjectName(QStringLiteral("CurtPrinter1"));
  CurtPrinter1->setGeometry(rect());
  CurtPrinter1->setToolbarStyle(2);
  CurtPrinter1->setToolbarColor(palette().color(QPalette::Window));
  CurtPrinter1->setForeColor(palette().color(QPalette::WindowText));
  CurtPrinter1->setDocumentFont(Fonts::song(9));
  CurtPrinter1->setFontSize(9);
  CurtPrinter1->setDocumentName(QStringLiteral("MMPI统计报告"));

  connect(CurtPrinter1, &CurtPrinter::RenderPreview, this, [this] { PrintContent(false); });
  connect(CurtPrinter1, &CurtPrinter::PrintNow, this, [this] { PrintContent(true); });
  connect(CurtPrinter1, &CurtPrinter::ClosePreview, this, [this] {
    CurtPrinter1->hide();
    // A refused close leaves the preview in view, not an empty window.
    if (!close()) CurtPrinter1->show();
  });
  connect(CurtPrinter1, &CurtPrinter::TwoPageTexts, this, [](QString& left, QString& right) {
    left = QString();
    right = QString();
  });
  connect(CurtPrinter1, &CurtPrinter::ThreePageTexts, this, [](QString& left, QString& centre, QString& right) {
    left = StatsPrint::webAddress();
    centre = StatsPrint::creditLine();
    right = StatsPrint::mailAddress();
  });

  FillData();
  PageTextStyle& a = CurtPrinter1->StyleA();
  a.font.setUnderline(true);
  a.font.setItalic(true);
  a.color = Fonts::bgr(0xFF0000);
  PageTextStyle& b = CurtPrinter1->StyleB();
  b.color = Fonts::bgr(0);
  b.rule = 0;
  b.inset = 0;
  CurtPrinter1->show();
  CurtPrinter1->setDisplayValue(100);
  PrintContent(false);
}

void Frmmmpi22::FillData() {
  CurtPrinter1->hide();
  CurtPrinter1->setDisplayValue(0);
}

PrintGridData Frmmmpi22::gridData(const QTableWidget* grid) {
  PrintGridData data;
  for (int r = 0; r < grid->rowCount(); ++r) {
    QStringList row;
    for (int c = 0; c < grid->columnCount(); ++c) row << (grid->item(r, c) ? grid->item(r, c)->text() : QString());
    data.cells << row;
  }
  for (int c = 0; c < grid->columnCount(); ++c) data.columnWidths << PrintGridData::pixelsToMm(grid->columnWidth(c));
  data.fixedRows = 1;
  data.fixedCols = 1;
  return data;
}

void Frmmmpi22::PrintContent(bool toPrinter) {
  // The table as the statistics window shows it now; computed afresh, the same way, once it has closed.
  PrintGridData data;
  if (frmmmpi12* stats = WindowRegistry::find<frmmmpi12>()) {
    data = gridData(stats->fg1);
  } else {
    std::unique_ptr<QTableWidget> grid(frmmmpi12::makeGrid(nullptr));
    Stats::Table table;
    QString error;
    if (!Stats::compute(&table, &error)) {
      Dialogs::message(this, error, {}, Dialogs::Icon::Warning);
      table = Stats::Table();
    }
    frmmmpi12::fillGrid(grid.get(), table);
    data = gridData(grid.get());
  }

  CurtPrinter1->StartDoc(toPrinter ? 1 : 0);
  CurtPrinter1->NewLine(5);
  CurtPrinter1->NewLine(5);
  CurtPrinter1->setCurrentX(40);
  CurtPrinter1->setCurrentY(100);
  CurtPrinter1->PrintGrid(data, QStringLiteral("MMPI统计报告"), 14, 2, 30, true);
  CurtPrinter1->EndDoc();
}

void Frmmmpi22::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  CurtPrinter1->setGeometry(rect());
}

void Frmmmpi22::closeEvent(QCloseEvent* event) {
  if (CurtPrinter1->refuseCloseWhileBusy())
    event->ignore();
  else
    event->accept();
}
