// Sample overview window: how many records there are, of men and of women.
#pragma once

#include <QWidget>

class QLabel;

class frmmmpi19 : public QWidget {
  Q_OBJECT
 public:
  frmmmpi19();

  QLabel* Label1 = nullptr;  // MMPI样本概况
  QLabel* Label2 = nullptr;  // 总数：
  QLabel* Label3 = nullptr;  // the total
  QLabel* Label4 = nullptr;
  QLabel* Label5 = nullptr;  // 男
  QLabel* Label6 = nullptr;  // men
  QLabel* Label7 = nullptr;
  QLabel* Label8 = nullptr;  // 女
  QLabel* Label9 = nullptr;  // women
  QLabel* Label10 = nullptr;
};
