// The login window: the first start's administrator (name, password twice), the login of every start
// and after 注销, and the lock of the seat after a time without input (whole screen, above every
// window, only the operator's or an administrator's password opens it). Enter gives the password; Esc
// leaves the program, except on the lock, which cannot be left.
#pragma once

#include <QDialog>

class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;

class frmmmpiLogin : public QDialog {
  Q_OBJECT

 public:
  enum class Mode { FirstStart, Login, Lock };
  explicit frmmmpiLogin(Mode mode, QWidget* parent = nullptr);
  Mode mode() const { return mode_; }

  QLabel* Label1;         // the program's name
  QLabel* Label2;         // what is asked
  QLineEdit* Text1;       // user name
  QLineEdit* Text2;       // password
  QLineEdit* Text3;       // the password again (first start only)
  QLabel* Label3;         // why the last try was refused
  QPushButton* Command1;  // 登  录 / 建  立 / 解  锁
  QPushButton* Command2;  // 退  出 (not on the lock)

  void accept() override;
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void refuse(const QString& why);
  Mode mode_;
  QFormLayout* form_ = nullptr;
};
