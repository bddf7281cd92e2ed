// Query by sex: records whose 性别 equals the chosen or typed text.
#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

class frmmmpi10 : public QWidget {
  Q_OBJECT
 public:
  frmmmpi10();

  QLabel* Label1;
  QLabel* Label2;
  QComboBox* Combo1;
  QPushButton* Command1;
  QPushButton* Command2;
};
