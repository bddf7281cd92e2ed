// The consent notice's editor: the administrator changes the text the subject agrees to; each saved
// change is a new version, on the trail.
#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class frmmmpiNotice : public QDialog {
  Q_OBJECT

 public:
  frmmmpiNotice();

  QLabel* Label1;         // the version in force
  QPlainTextEdit* Text1;  // the notice
  QPushButton* Command1;  // 保存
  QPushButton* Command2;  // 恢复默认
  QPushButton* Command3;  // 关闭

 protected:
  void reject() override;  // Esc and ✕ ask before an unsaved change is dropped

 private:
  void showNotice();
  bool save();
  bool changed() const;

  QString saved_;  // the text in force, as last read or saved
};
