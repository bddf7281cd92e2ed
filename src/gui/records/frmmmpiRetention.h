// The retention policy window: how many years records are kept after the test, and whether they are
// then deleted or kept pseudonymised.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

class frmmmpiRetention : public QDialog {
  Q_OBJECT

 public:
  frmmmpiRetention();

  QCheckBox* Check1;         // 按保存期限处理档案
  QSpinBox* Text1;           // the years
  QRadioButton* Option1[2];  // 删除, 匿名保存
  QLabel* Label1;            // what each choice does
  QPushButton* Command1;     // 确  定
  QPushButton* Command2;     // 取  消

 private:
  void save();
  void showChoice();
  void showText(const QString& text);
  QString choiceText() const;
};

// From the main window's menu: the policy window, for an administrator; once saved, the records past
// the policy are listed at once.
void openRetentionPolicy(QWidget* parent);
