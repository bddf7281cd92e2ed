// The login window at the first start and at every start, driven from the keyboard; the idle lock
// over open windows; the operator's password asked through OperatorGate.
#include "Modal.h"
#include "core/base/Settings.h"
#include "core/login/AccountStore.h"
#include "gui/accounts/FieldDialog.h"
#include "gui/accounts/Seat.h"
#include "gui/accounts/frmmmpiLogin.h"
#include "gui/kit/OperatorGate.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/session/Commands.h"
#include "gui/session/frmmmpiAccess.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {
const QString kPassword = QStringLiteral("secret-words");

class Login : public ::testing::Test {
 protected:
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) w->close();
    processEvents();
    Accounts::setCurrent({});
    Accounts::setInUse(false);
    OperatorGate::setCheck({});
    OperatorGate::setLock({});
  }
  TestDataFolder folder_;
  ScriptedDialogs dialogs_;
};
}  // namespace

TEST_F(Login, FirstStartMakesTheAdministratorFromTheKeyboard) {
  QString seen;
  whenModal<frmmmpiLogin>([&seen](frmmmpiLogin* w) {
    EXPECT_EQ(w->mode(), frmmmpiLogin::Mode::FirstStart);
    EXPECT_TRUE(w->Text3->isVisible());
    type(w->Text1, QStringLiteral("王主任"));
    QTest::keyClick(w->Text1, Qt::Key_Tab);
    type(QApplication::focusWidget(), kPassword);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    type(QApplication::focusWidget(), kPassword + QLatin1Char('!'));
    enter(QApplication::focusWidget());
    seen = w->Label3->text();
    // Refused: both passwords are typed again, the name stays.
    EXPECT_EQ(w->Text1->text(), QStringLiteral("王主任"));
    EXPECT_TRUE(w->Text2->text().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), w->Text2);
    type(w->Text2, kPassword);
    type(w->Text3, kPassword);
    enter(w->Text3);
  });
  EXPECT_EQ(Seat::signInAtStart(), Seat::Start::SignedIn);
  EXPECT_EQ(seen, QStringLiteral("两次输入的密码不一致，请重新输入。"));
  EXPECT_EQ(Accounts::current().name, QStringLiteral("王主任"));
  EXPECT_TRUE(Accounts::inUse());

  // The next start asks for the login; a wrong password is said in the window, Esc leaves.
  Accounts::setCurrent({});
  whenModal<frmmmpiLogin>([&seen](frmmmpiLogin* w) {
    EXPECT_EQ(w->mode(), frmmmpiLogin::Mode::Login);
    EXPECT_FALSE(w->Text3->isVisible());
    type(w->Text1, QStringLiteral("王主任"));
    type(w->Text2, QStringLiteral("not-my-password"));
    enter(w->Text2);
    seen = w->Label3->text();
    QTest::keyClick(w->Text2, Qt::Key_Escape);
  });
  EXPECT_EQ(Seat::signInAtStart(), Seat::Start::Left);
  EXPECT_EQ(seen, QStringLiteral("用户名或密码不正确。"));
  EXPECT_TRUE(Accounts::current().name.isEmpty());

  whenModal<frmmmpiLogin>([](frmmmpiLogin* w) {
    type(w->Text1, QStringLiteral("王主任"));
    type(w->Text2, kPassword);
    enter(w->Text2);
  });
  EXPECT_EQ(Seat::signInAtStart(), Seat::Start::SignedIn);
  EXPECT_EQ(Accounts::current().name, QStringLiteral("王主任"));
  // Login switched off: the next start asks nothing.
  QString error;
  ASSERT_TRUE(Accounts::setLoginOff(true, &error));
  EXPECT_EQ(Seat::signInAtStart(), Seat::Start::SignedIn);
  EXPECT_FALSE(Accounts::inUse());
}

// Two seats at their first start on one server: the one that makes the administrator second is told
// so, and its window becomes an ordinary login.
// The first start's and the login's windows have a fixed border, as large as their form, and no
// maximise button; a refusal's reason is shown whole inside it.
TEST_F(Login, TheFormsHaveAFixedBorderThatGrowsWithTheReason) {
  for (frmmmpiLogin::Mode mode : {frmmmpiLogin::Mode::FirstStart, frmmmpiLogin::Mode::Login}) {
    frmmmpiLogin w(mode);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    processEvents();
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    EXPECT_EQ(w.size(), w.minimumSize());
    w.Text1->setText(QStringLiteral("没有这个人"));
    w.Text2->setText(QStringLiteral("x"));
    w.Text3->setText(QStringLiteral("y"));
    w.Command1->click();
    processEvents();
    ASSERT_FALSE(w.Label3->text().isEmpty());
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    EXPECT_GE(w.Label3->height(), w.Label3->heightForWidth(w.Label3->width()));
    EXPECT_TRUE(w.rect().contains(QRect(w.Label3->mapTo(&w, QPoint(0, 0)), w.Label3->size())));
  }
}

TEST_F(Login, TheFirstStartOfASecondSeatTurnsIntoALogin) {
  QString error;
  QString seen;
  bool loginForm = false;
  whenModal<frmmmpiLogin>([&](frmmmpiLogin* w) {
    // The other seat makes its administrator while this window is open.
    ASSERT_TRUE(Accounts::createAdministrator(QStringLiteral("boss"), kPassword, &error));
    Accounts::setCurrent({});
    type(w->Text1, QStringLiteral("admin"));
    type(w->Text2, QStringLiteral("other-secret"));
    type(w->Text3, QStringLiteral("other-secret"));
    enter(w->Text3);
    seen = w->Label3->text();
    EXPECT_EQ(w->mode(), frmmmpiLogin::Mode::Login);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("登录"));
    const QList<QLabel*> form = w->Text1->parentWidget()->findChildren<QLabel*>();
    QStringList labels;
    for (const QLabel* l : form)
      if (l->isVisibleTo(w)) labels << l->text();
    loginForm = !w->Text3->isVisibleTo(w) && labels.contains(QStringLiteral("用户名：")) &&
                !labels.contains(QStringLiteral("再输入一次密码：")) &&
                !labels.contains(QStringLiteral("管理员用户名："));
    w->Text1->clear();
    type(w->Text1, QStringLiteral("boss"));
    type(w->Text2, kPassword);
    enter(w->Text2);
  });
  EXPECT_EQ(Seat::signInAtStart(), Seat::Start::SignedIn);
  EXPECT_EQ(seen, QStringLiteral("已经有账户了，请用已有的账户登录。"));
  EXPECT_TRUE(loginForm);
  EXPECT_EQ(Accounts::current().name, QStringLiteral("boss"));
}

TEST_F(Login, TheIdleLockKeepsEveryWindowAndOpensOnlyForTheOperator) {
  QString error;
  ASSERT_TRUE(Accounts::createAdministrator(QStringLiteral("admin"), kPassword, &error));
  ASSERT_TRUE(Accounts::addAccount(QStringLiteral("clerk"), Accounts::Role::Clerk, kPassword, &error));
  ASSERT_TRUE(Accounts::addAccount(QStringLiteral("other"), Accounts::Role::Counsellor, kPassword, &error));
  ASSERT_TRUE(Accounts::logIn(QStringLiteral("clerk"), kPassword, &error));
  Seat::install();
  QTimer* idle = Seat::idleTimer();
  EXPECT_TRUE(idle->isActive());
  EXPECT_EQ(idle->interval(), Settings::defaultText(Settings::Key::IdleLockMinutes).toInt() * 60 * 1000);
  EXPECT_EQ(Settings::defaultText(Settings::Key::IdleLockMinutes), QStringLiteral("10"));
  openAccessSettings();
  auto* open = WindowRegistry::find<frmmmpiAccess>();
  ASSERT_NE(open, nullptr);

  idle->setInterval(1);  // the time passes: the timer itself locks the seat
  idle->start();
  QTRY_VERIFY(Seat::locked());
  auto* lock = qobject_cast<frmmmpiLogin*>(QApplication::activeModalWidget());
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(lock->mode(), frmmmpiLogin::Mode::Lock);
  EXPECT_TRUE(lock->isFullScreen());
  EXPECT_TRUE(lock->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(idle->isActive());
  EXPECT_EQ(lock->Text1->text(), QStringLiteral("clerk"));
  ASSERT_TRUE(QTest::qWaitForWindowActive(lock));
  EXPECT_EQ(QApplication::focusWidget(), lock->Text2);
  // Neither Esc nor closing the window leaves the lock; the window below is out of sight, kept as
  // it was.
  QTest::keyClick(lock->Text2, Qt::Key_Escape);
  lock->close();
  processEvents();
  EXPECT_TRUE(Seat::locked());
  EXPECT_TRUE(lock->isVisible());
  EXPECT_FALSE(open->isVisible());
  EXPECT_EQ(WindowRegistry::find<frmmmpiAccess>(), open);
  // Another operator's password does not open it; the operator's does.
  lock->Text1->setText(QStringLiteral("other"));
  type(lock->Text2, kPassword);
  enter(lock->Text2);
  EXPECT_EQ(lock->Label3->text(), QStringLiteral("只有当前操作员（clerk）或管理员的密码可以用在这里。"));
  EXPECT_TRUE(Seat::locked());
  lock->Text1->setText(QStringLiteral("clerk"));
  type(lock->Text2, kPassword);
  enter(lock->Text2);
  processEvents();
  EXPECT_FALSE(Seat::locked());
  EXPECT_EQ(WindowRegistry::find<frmmmpiAccess>(), open);
  EXPECT_TRUE(open->isVisible());
  EXPECT_EQ(Accounts::current().name, QStringLiteral("clerk"));
  EXPECT_TRUE(idle->isActive());
  EXPECT_EQ(idle->interval(), 10 * 60 * 1000);
  // Login switched off in the account window: the seat no longer locks itself.
  ASSERT_TRUE(Accounts::logIn(QStringLiteral("admin"), kPassword, &error)) << error.toStdString();
  ASSERT_TRUE(Accounts::setLoginOff(true, &error)) << error.toStdString();
  emit Seat::notifier()->operatorChanged();
  EXPECT_FALSE(idle->isActive());
  ASSERT_TRUE(Accounts::setLoginOff(false, &error)) << error.toStdString();
}

TEST_F(Login, TheGateAsksTheOperatorsPassword) {
  QString error;
  ASSERT_TRUE(Accounts::createAdministrator(QStringLiteral("admin"), kPassword, &error));
  ASSERT_TRUE(
      Accounts::addAccount(QStringLiteral("clerk"), Accounts::Role::Clerk, QStringLiteral("clerk-words"), &error));
  ASSERT_TRUE(Accounts::logIn(QStringLiteral("clerk"), QStringLiteral("clerk-words"), &error));
  Seat::install();
  // Wrong, then cancelled: refused. The administrator's password works in place of the operator's.
  QString seen;
  whenModal<FieldDialog>([&seen](FieldDialog* d) {
    EXPECT_TRUE(d->Label1->text().startsWith(QStringLiteral("离开测试需要操作员密码。")));
    EXPECT_EQ(d->Text1[0]->text(), QStringLiteral("clerk"));
    EXPECT_EQ(QApplication::focusWidget(), d->Text1[1]);
    type(d->Text1[1], QStringLiteral("guessing"));
    enter(d->Text1[1]);
    seen = d->Label2->text();
    QTest::keyClick(d->Text1[1], Qt::Key_Escape);
  });
  EXPECT_FALSE(OperatorGate::confirm(nullptr, QStringLiteral("离开测试需要操作员密码。")));
  EXPECT_EQ(seen, QStringLiteral("用户名或密码不正确。"));
  whenModal<FieldDialog>([](FieldDialog* d) {
    d->Text1[0]->setText(QStringLiteral("admin"));
    type(d->Text1[1], kPassword);
    enter(d->Text1[1]);
  });
  EXPECT_TRUE(OperatorGate::confirm(nullptr, QStringLiteral("离开测试需要操作员密码。")));
  EXPECT_EQ(Accounts::current().name, QStringLiteral("clerk"));
}
