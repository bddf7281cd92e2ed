// Read-aloud and large-print settings window: the voice, rate and volume of reading aloud, whether every
// item is read as it is shown, the item window's size and the high-contrast scheme, and whether the seat
// is locked during the test and the report kept back for the operator.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

class frmmmpiAccess : public QDialog {
  Q_OBJECT
 public:
  frmmmpiAccess();

  QCheckBox* Check1 = nullptr;      // read every item as it is shown
  QComboBox* Combo1 = nullptr;      // voice
  QSlider* Slider1 = nullptr;       // rate -10 … 10
  QSlider* Slider2 = nullptr;       // volume 0 … 100
  QLabel* Label1 = nullptr;         // why reading aloud is not possible, when it is not
  QComboBox* Combo2 = nullptr;      // the item window's size
  QCheckBox* Check2 = nullptr;      // high contrast
  QCheckBox* Check3 = nullptr;      // lock the seat during the test (always on with accounts)
  QCheckBox* Check4 = nullptr;      // subject mode: the report after the operator's password
  QPushButton* Command1 = nullptr;  // 确  定
  QPushButton* Command2 = nullptr;  // 取  消
  QPushButton* Command3 = nullptr;  // 试  听

 private:
  void store();
};
