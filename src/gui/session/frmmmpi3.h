// Instructions window: what the test is, to be acknowledged before the personal data.
#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

class frmmmpi3 : public QDialog {
  Q_OBJECT

 public:
  frmmmpi3();

  QGroupBox* Frame1;
  QLabel* Label1;
  QRadioButton* Option1;
  QPushButton* Command1;  // 确  定
  QPushButton* Command2;  // 退  出
};
