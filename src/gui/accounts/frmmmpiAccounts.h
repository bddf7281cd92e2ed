// The account window (管理员 only): the accounts of the store, adding one, disabling or enabling,
// a new password, another role, and switching login off for a single-seat practice or on again.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QTableWidget;

class frmmmpiAccounts : public QWidget {
  Q_OBJECT

 public:
  explicit frmmmpiAccounts(QWidget* parent = nullptr);

  QTableWidget* fg1;  // 用户名, 角色, 状态, 建立时间
  QLabel* Label1;     // whether login is on
  QPushButton *Command1, *Command2, *Command3, *Command4, *Command5, *Command6;

  void refresh();
  // The chosen account's name, "" when none is chosen.
  QString chosen() const;
  void addAccount();
  void toggleDisabled();
  void resetPassword();
  void changeRole();
  void toggleLogin();

 private:
  void said(bool ok, const QString& error, const QString& done);
};
