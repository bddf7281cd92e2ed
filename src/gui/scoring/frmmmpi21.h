// Personal-data window of template scoring: the subject's data before the raw scores are typed in.
#pragma once

#include <QWidget>
#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmmmpi21 : public QWidget {
  Q_OBJECT
 public:
  frmmmpi21();

  QLabel* Label1;                          // heading
  std::array<QLineEdit*, 6> Text1{};       // name, age, occupation, nation, test date, address
  std::array<QComboBox*, 3> Combo1{};      // sex, education, source
  std::array<QPushButton*, 3> Command1{};  // 确  定, 清  除, 退  出

 private:
  void command(int index);
  void clearBoxes();
};
