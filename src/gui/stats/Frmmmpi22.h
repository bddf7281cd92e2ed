// Statistics print window: preview and printout of the overall statistics table.
#pragma once

#include <QWidget>

class CurtPrinter;
class QTableWidget;
struct PrintGridData;

class Frmmmpi22 : public QWidget {
  Q_OBJECT
 public:
  Frmmmpi22();

  void FillData();
  // Writes the statistics document: to the printer, or into the preview.
  void PrintContent(bool toPrinter);
  // A grid's cells and column widths as PrintGrid takes them.
  static PrintGridData gridData(const QTableWidget* grid);

  CurtPrinter* CurtPrinter1 = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
};
