// Print preview window of the report: the printed page of the report in hand, to look at and to print.
#pragma once

#include <QWidget>

class CurtPrinter;

class frmmmpi5 : public QWidget {
  Q_OBJECT

 public:
  explicit frmmmpi5(QWidget* parent = nullptr);

  CurtPrinter* CurtPrinter1;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
};
