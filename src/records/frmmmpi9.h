// Query by name: records whose 姓名 equals the typed text.
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

class frmmmpi9 : public QWidget {
  Q_OBJECT
 public:
  frmmmpi9();

  QLabel* Label1;
  QLabel* Label2;
  QLineEdit* Text1;
  QPushButton* Command1;
  QPushButton* Command2;
};
