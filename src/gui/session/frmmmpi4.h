// Personal-data window: the subject's nine particulars, checked and copied into CurrentTest.
//
// Control arrays keep their form index: Text1[0..5] ("Text1_0".."Text1_5"), Combo1[0..2]
// ("Combo1_0".."Combo1_2"), Command1[0..2] ("Command1_0".."Command1_2"); the heading is Label1 and
// the field labels Label2[0..8] in reading order.
#pragma once

#include "core/session/PersonalData.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmmmpi4 : public QDialog {
  Q_OBJECT

 public:
  frmmmpi4();

  // The data are those on a paper answer sheet: 确定 goes on to its entry instead of the items.
  void setForPaperSheet();

  // The texts as they stand in the boxes and lists.
  PersonalData::Entry entry() const;

  QLabel* Label1;
  QLabel* Label2[9];
  QLineEdit* Text1[6];
  QComboBox* Combo1[3];
  QPushButton* Command1[3];  // 确  定, 清  除, 退  出

 private:
  void Command1_Click(int index);
  void clearEntries();

  bool forPaper_ = false;
};
