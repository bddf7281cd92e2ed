// The account window: the list and the buttons that change it, each through the account store.
#include "gui/accounts/frmmmpiAccounts.h"

#include "core/login/AccountStore.h"
#include "gui/accounts/FieldDialog.h"
#include "gui/accounts/Seat.h"
#include "gui/kit/Dialogs.h"
#include "gui/kit/Layout.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Shows the stored accounts in a table and changes them through Accounts. The actions on one
// account take its name from the selected row, ask in a dialog where needed, call the store and
// report through said(), which rebuilds the table before it shows a message. The state column
// holds the disabled flag as item data beside its text, and both the label of Command2 and
// toggleDisabled() read it there. Switching login on or off concerns the whole program, so it also
// sends a signal through Seat::notifier().
const QString kTitle = QStringLiteral("账户管理");

// The new password typed twice, checked before the store sees it.
bool twoPasswords(const FieldDialog& d, int first, QString* error) {
  // first is the index of the first password field, and its repeat must be the next one:
  // addAccount passes 1 because field 0 is the user name, resetPassword passes 0. The password
  // rule is checked before the comparison, so an entry that breaks it gets that message even when
  // the two also differ.
  if (const QString fault = Accounts::passwordFault(d.text(first)); !fault.isEmpty()) return *error = fault, false;
  if (d.text(first) != d.text(first + 1)) return *error = QStringLiteral("两次输入的密码不一致，请重新输入。"), false;
  return true;
}
}  // namespace

frmmmpiAccounts::frmmmpiAccounts(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("frmmmpiAccounts"));
  setWindowTitle(kTitle);
  auto* column = new QVBoxLayout(this);
  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setWordWrap(true);
  column->addWidget(Label1);
  fg1 = new QTableWidget(0, 4, this);
  fg1->setObjectName(QStringLiteral("fg1"));
  fg1->setHorizontalHeaderLabels(
      {QStringLiteral("用户名"), QStringLiteral("角色"), QStringLiteral("状态"), QStringLiteral("建立时间")});
  fg1->setSelectionBehavior(QAbstractItemView::SelectRows);
  fg1->setSelectionMode(QAbstractItemView::SingleSelection);
  fg1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  fg1->horizontalHeader()->setStretchLastSection(true);
  fg1->verticalHeader()->hide();
  column->addWidget(fg1);
  auto* buttons = new QHBoxLayout();
  // Buttons stand in the order of the calls, which is why the stretch added before Command6 sets
  // that one apart at the right edge.
  auto button = [&](const char* name, const QString& text) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QLatin1String(name));
    buttons->addWidget(b);
    return b;
  };
  Command1 = button("Command1", QStringLiteral("添加账户…"));
  Command2 = button("Command2", QStringLiteral("停  用"));
  Command3 = button("Command3", QStringLiteral("重设密码…"));
  Command4 = button("Command4", QStringLiteral("更改角色…"));
  Command5 = button("Command5", QStringLiteral("关闭登录…"));
  buttons->addStretch();
  Command6 = button("Command6", QStringLiteral("关  闭"));
  column->addLayout(buttons);
  connect(Command1, &QPushButton::clicked, this, &frmmmpiAccounts::addAccount);
  connect(Command2, &QPushButton::clicked, this, &frmmmpiAccounts::toggleDisabled);
  connect(Command3, &QPushButton::clicked, this, &frmmmpiAccounts::resetPassword);
  connect(Command4, &QPushButton::clicked, this, &frmmmpiAccounts::changeRole);
  connect(Command5, &QPushButton::clicked, this, &frmmmpiAccounts::toggleLogin);
  connect(Command6, &QPushButton::clicked, this, &QWidget::close);
  // Connected before refresh() fills the table, so the first row selected there already sets the
  // label. The checks on row and item cover a selection that changes while the table is being
  // emptied.
  connect(fg1, &QTableWidget::itemSelectionChanged, this, [this] {
    const int row = fg1->currentRow();
    const bool disabled = row >= 0 && fg1->item(row, 2) && fg1->item(row, 2)->data(Qt::UserRole).toBool();
    Command2->setText(disabled ? QStringLiteral("启  用") : QStringLiteral("停  用"));
  });
  resize(640, 400);
  CenterForm(this);
  refresh();
  fg1->setFocus();
}

void frmmmpiAccounts::refresh() {
  // Read before the rows are cleared, since the selection goes with them; the name finds the same
  // account again even if its row has moved.
  const QString keep = chosen();
  QString error;
  const auto accounts = Accounts::list(&error);
  // After a failed read the function goes on with an empty list, so the table shows no accounts
  // rather than old ones.
  if (!accounts) Dialogs::message(this, error, kTitle, Dialogs::Icon::Warning);
  fg1->setRowCount(0);
  for (const Accounts::Account& a : accounts.value_or(QList<Accounts::Account>{})) {
    const int row = fg1->rowCount();
    fg1->insertRow(row);
    fg1->setItem(row, 0, new QTableWidgetItem(a.name));
    fg1->setItem(row, 1, new QTableWidgetItem(Accounts::roleName(a.role)));
    auto* state = new QTableWidgetItem(a.disabled ? QStringLiteral("已停用") : QStringLiteral("可用"));
    // The flag is kept as data so that code does not have to compare the displayed text.
    state->setData(Qt::UserRole, a.disabled);
    fg1->setItem(row, 2, state);
    fg1->setItem(row, 3, new QTableWidgetItem(a.created.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    // Selected after all four cells are set, because the selection handler reads column 2 of this
    // row.
    if (a.name == keep) fg1->selectRow(row);
  }
  // When the account chosen before is no longer listed, or none was chosen, the first row is
  // taken; an empty table stays without a selection.
  if (fg1->currentRow() < 0 && fg1->rowCount() > 0) fg1->selectRow(0);
  Label1->setText(Accounts::loginOff()
                      ? QStringLiteral("登录已关闭：任何人不输入密码即可使用本程序（单人诊所）。")
                      : QStringLiteral("登录已开启：每次启动和注销后都要输入用户名和密码。当前操作员：%1。")
                            .arg(Accounts::current().name));
  Command5->setText(Accounts::loginOff() ? QStringLiteral("开启登录…") : QStringLiteral("关闭登录…"));
}

QString frmmmpiAccounts::chosen() const {
  const int row = fg1->currentRow();
  return row >= 0 && fg1->item(row, 0) ? fg1->item(row, 0)->text() : QString();
}

// Rebuilds the list first, so the table behind the message already shows the result. A failure
// with an empty error text gives no message.
void frmmmpiAccounts::said(bool ok, const QString& error, const QString& done) {
  refresh();
  if (ok)
    Dialogs::message(this, done, kTitle, Dialogs::Icon::Information);
  else if (!error.isEmpty())
    Dialogs::message(this, error, kTitle, Dialogs::Icon::Warning);
}

void frmmmpiAccounts::addAccount() {
  FieldDialog d(this, QStringLiteral("添加账户"),
                QStringLiteral("新账户的用户名、角色和初始密码（至少 %1 个字符）：").arg(Accounts::kMinPasswordLength),
                {{QStringLiteral("用户名："), false, {}},
                 {QStringLiteral("密码："), true, {}},
                 {QStringLiteral("再输入一次："), true, {}}},
                true);
  QString added;
  // Runs while the dialog is still open, so a refusal can be put into error for it. The name is
  // copied to added on success, for the message after exec().
  d.onAccept = [&added](FieldDialog& f, QString* error) {
    if (!twoPasswords(f, 1, error)) return false;
    // The item data of Combo1 is the role's number, cast back here.
    const auto role = static_cast<Accounts::Role>(f.Combo1->currentData().toInt());
    QString why;
    const bool ok = Accounts::addAccount(f.text(0), role, f.text(1), &why);
    if (ok)
      added = f.text(0);
    else
      *error = why;
    return ok;
  };
  if (d.exec() == QDialog::Accepted) said(true, {}, QStringLiteral("已添加账户 %1。").arg(added));
  refresh();
}

void frmmmpiAccounts::toggleDisabled() {
  const QString name = chosen();
  if (name.isEmpty()) return;
  // The flag comes from the table as last refreshed, and the store gets its opposite. A row shown
  // as 已停用 gives disabled = true, so no question is asked, setDisabled() receives false and the
  // message says 已启用. Disabling, which shuts somebody out, is confirmed first.
  const bool disabled = fg1->item(fg1->currentRow(), 2)->data(Qt::UserRole).toBool();
  if (!disabled && !Dialogs::confirm(
                       this, QStringLiteral("停用账户 %1？停用后这个账户不能再登录，它的记录保留。").arg(name), kTitle))
    return;
  QString error;
  const bool ok = Accounts::setDisabled(name, !disabled, &error);
  said(ok, error, (disabled ? QStringLiteral("账户 %1 已启用。") : QStringLiteral("账户 %1 已停用。")).arg(name));
}

void frmmmpiAccounts::resetPassword() {
  const QString name = chosen();
  if (name.isEmpty()) return;
  FieldDialog d(this, QStringLiteral("重设密码"), QStringLiteral("账户 %1 的新密码：").arg(name),
                {{QStringLiteral("新密码："), true, {}}, {QStringLiteral("再输入一次："), true, {}}});
  // The && keeps the store from being called when the two entries are refused. name can be
  // captured by reference because exec() returns before this function does.
  d.onAccept = [&name](FieldDialog& f, QString* error) {
    return twoPasswords(f, 0, error) && Accounts::resetPassword(name, f.text(0), error);
  };
  if (d.exec() == QDialog::Accepted) said(true, {}, QStringLiteral("账户 %1 的密码已重设。").arg(name));
}

void frmmmpiAccounts::changeRole() {
  const QString name = chosen();
  if (name.isEmpty()) return;
  FieldDialog d(this, QStringLiteral("更改角色"), QStringLiteral("账户 %1 的新角色：").arg(name), {}, true);
  // Starts from the present role by matching the text of column 1, which refresh() took from
  // Accounts::roleName, against the entries of the list.
  d.Combo1->setCurrentText(fg1->item(fg1->currentRow(), 1)->text());
  d.onAccept = [&name](FieldDialog& f, QString* error) {
    return Accounts::changeRole(name, static_cast<Accounts::Role>(f.Combo1->currentData().toInt()), error);
  };
  if (d.exec() == QDialog::Accepted) said(true, {}, QStringLiteral("账户 %1 的角色已更改。").arg(name));
}

void frmmmpiAccounts::toggleLogin() {
  QString error;
  // The two directions differ: switching on needs a confirmation, switching off needs the
  // operator's password as well.
  if (Accounts::loginOff()) {
    if (!Dialogs::confirm(this, QStringLiteral("开启登录？此后每次启动都要输入用户名和密码，现在就要登录。"), kTitle))
      return;
    if (!Accounts::setLoginOff(false, &error)) return said(false, error, {});
    // Closed before the signal: Seat::logOutAndIn refuses while another window is visible, and
    // this one would count.
    close();
    emit Seat::notifier()->loginRequired();
    return;
  }
  if (!Dialogs::confirm(this,
                        QStringLiteral("关闭登录？关闭后任何人不输入密码即可使用本程序，查看、打印和删除所有档案。"
                                       "只适合一台电脑、一位咨询师的诊所。"),
                        kTitle))
    return;
  // Must stay ahead of setLoginOff(): with login switched off askOperator() returns true without
  // asking.
  if (!Seat::askOperator(this, QStringLiteral("关闭登录需要再输入一次您的密码。"))) return;
  const bool ok = Accounts::setLoginOff(true, &error);
  // Sent before said(), so the menus and the idle timer have followed the new state by the time
  // the message appears; with login off the timer stops.
  emit Seat::notifier()->operatorChanged();
  said(ok, error, QStringLiteral("登录已关闭。"));
}
