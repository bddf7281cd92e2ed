// Overall statistics window: record count and, per factor, mean and standard deviation of the raw scores.
#pragma once

#include "core/stats/StatsTable.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QTableWidget;

class frmmmpi12 : public QWidget {
  Q_OBJECT
 public:
  frmmmpi12();

  // A grid of fg1's size and type, without a window (the printout builds one when this window is closed).
  static QTableWidget* makeGrid(QWidget* parent);
  // Puts the table into a grid: 15 × 3 cells, the heading row and the label column fixed.
  static void fillGrid(QTableWidget* grid, const Stats::Table& table);

  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;  // the record count, e.g. 25例
  QTableWidget* fg1 = nullptr;
  QPushButton* Command1 = nullptr;  // 打 印
  QPushButton* Command2 = nullptr;  // 退 出
};
