// The account window driven as an administrator would, and 注销 handing the seat to the next operator.
#include "Modal.h"
#include "core/login/AccountStore.h"
#include "gui/accounts/FieldDialog.h"
#include "gui/accounts/Seat.h"
#include "gui/accounts/frmmmpiAccounts.h"
#include "gui/accounts/frmmmpiLogin.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/session/Commands.h"
#include "gui/session/frmmmpiAccess.h"
#include "gui/shell/Frmmmpimain.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace {
const QString kPassword = QStringLiteral("secret-words");

class AccountWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    QString error;
    ASSERT_TRUE(Accounts::loadState(&error));
    ASSERT_TRUE(Accounts::createAdministrator(QStringLiteral("admin"), kPassword, &error));
  }
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) w->close();
    processEvents();
    Accounts::setCurrent({});
    Accounts::setInUse(false);
  }
  TestDataFolder folder_;
  ScriptedDialogs dialogs_;
};

QString cell(QTableWidget* grid, int row, int column) {
  return grid->item(row, column) ? grid->item(row, column)->text() : QString();
}
}  // namespace

TEST_F(AccountWindow, AddDisableAndSwitchLoginOff) {
  Seat::openAccounts();
  auto* w = WindowRegistry::find<frmmmpiAccounts>();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->fg1->rowCount(), 1);
  EXPECT_EQ(cell(w->fg1, 0, 1), QStringLiteral("管理员"));

  // 添加账户: the passwords must agree; the role is chosen in the dialog.
  QString refused;
  whenModal<FieldDialog>([&refused](FieldDialog* d) {
    type(d->Text1[0], QStringLiteral("赵录入"));
    type(d->Text1[1], kPassword);
    type(d->Text1[2], QStringLiteral("something-else"));
    enter(d->Text1[2]);
    refused = d->Label2->text();
    type(d->Text1[1], kPassword);
    type(d->Text1[2], kPassword);
    d->Combo1->setCurrentIndex(d->Combo1->findText(QStringLiteral("录入员")));
    enter(d->Text1[2]);
  });
  QTest::mouseClick(w->Command1, Qt::LeftButton);
  EXPECT_EQ(refused, QStringLiteral("两次输入的密码不一致，请重新输入。"));
  ASSERT_EQ(w->fg1->rowCount(), 2);
  EXPECT_TRUE(dialogs_.messages().contains(QStringLiteral("已添加账户 赵录入。")));
  const int clerk = cell(w->fg1, 0, 0) == QStringLiteral("赵录入") ? 0 : 1;
  EXPECT_EQ(cell(w->fg1, clerk, 1), QStringLiteral("录入员"));

  // 停用 asks first; the account then cannot log in.
  w->fg1->selectRow(clerk);
  dialogs_.confirmAnswers << true;
  QTest::mouseClick(w->Command2, Qt::LeftButton);
  EXPECT_EQ(cell(w->fg1, clerk, 2), QStringLiteral("已停用"));
  EXPECT_EQ(w->Command2->text(), QStringLiteral("启  用"));
  QString why;
  EXPECT_FALSE(Accounts::logIn(QStringLiteral("赵录入"), kPassword, &why));
  Accounts::setCurrent({QStringLiteral("admin"), Accounts::Role::Administrator});

  // 关闭登录: asked, then the administrator's password again; a wrong one changes nothing.
  dialogs_.confirmAnswers << true;
  whenModal<FieldDialog>([](FieldDialog* d) {
    EXPECT_EQ(d->Text1[0]->text(), QStringLiteral("admin"));
    type(d->Text1[1], QStringLiteral("not-it-at-all"));
    enter(d->Text1[1]);
    QTest::keyClick(d->Text1[1], Qt::Key_Escape);
  });
  QTest::mouseClick(w->Command5, Qt::LeftButton);
  EXPECT_FALSE(Accounts::loginOff());
  dialogs_.confirmAnswers << true;
  whenModal<FieldDialog>([](FieldDialog* d) {
    type(d->Text1[1], kPassword);
    enter(d->Text1[1]);
  });
  QTest::mouseClick(w->Command5, Qt::LeftButton);
  EXPECT_TRUE(Accounts::loginOff());
  EXPECT_FALSE(Accounts::inUse());
  EXPECT_EQ(w->Command5->text(), QStringLiteral("开启登录…"));
  EXPECT_TRUE(w->Label1->text().startsWith(QStringLiteral("登录已关闭")));
}

TEST_F(AccountWindow, LogOutWaitsForTheOtherWindowsThenTheNextRoleRules) {
  QString error;
  ASSERT_TRUE(Accounts::addAccount(QStringLiteral("clerk"), Accounts::Role::Clerk, kPassword, &error));
  Frmmmpimain main;
  main.show();
  EXPECT_TRUE(main.mnufind->isEnabled());
  openAccessSettings();
  ASSERT_NE(WindowRegistry::find<frmmmpiAccess>(), nullptr);
  main.mnulogout->trigger();
  EXPECT_EQ(dialogs_.messages().value(0), QStringLiteral("请先关闭其他窗口，再注销。"));
  EXPECT_EQ(Accounts::current().name, QStringLiteral("admin"));

  WindowRegistry::find<frmmmpiAccess>()->close();
  processEvents();
  bool mainHidden = false;
  whenModal<frmmmpiLogin>([&](frmmmpiLogin* login) {
    mainHidden = !main.isVisible();
    EXPECT_EQ(login->mode(), frmmmpiLogin::Mode::Login);
    type(login->Text1, QStringLiteral("clerk"));
    type(login->Text2, kPassword);
    enter(login->Text2);
  });
  main.mnulogout->trigger();
  EXPECT_TRUE(mainHidden);
  EXPECT_TRUE(main.isVisible());
  EXPECT_EQ(Accounts::current().name, QStringLiteral("clerk"));
  EXPECT_FALSE(main.mnufind->isEnabled());
  EXPECT_FALSE(main.mnuaccounts->isEnabled());
  EXPECT_TRUE(main.mnutest->isEnabled());
}
