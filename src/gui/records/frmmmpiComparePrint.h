// Print preview of the retest comparison: its page, to look at, print or save as PDF.
#pragma once

#include "core/report/Comparison.h"

#include <QWidget>

class CurtPrinter;

class frmmmpiComparePrint : public QWidget {
  Q_OBJECT
 public:
  frmmmpiComparePrint();

  CurtPrinter* CurtPrinter1;

  // The comparison this preview shows and prints from now on; renders it.
  void takeData(const Comparison::Data& data);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  Comparison::Data data_;
};
