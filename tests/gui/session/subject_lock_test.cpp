// The subject's seat on real widgets: the locked item window keeps every other window out of reach,
// leaving it early needs the operator's password, and in subject mode 完  成 keeps the report back.
#include "core/accounts/Operator.h"
#include "core/audit/Audit.h"
#include "core/base/Settings.h"
#include "core/login/AccountStore.h"
#include "core/session/CurrentTest.h"
#include "core/session/SubjectLock.h"
#include "core/session/TestSession.h"
#include "gui/accounts/Seat.h"
#include "gui/accounts/frmmmpiLogin.h"
#include "gui/kit/OperatorGate.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/report/frmmmpi6.h"
#include "gui/session/Commands.h"
#include "gui/session/frmmmpi1.h"
#include "gui/session/frmmmpi4.h"
#include "gui/session/frmmmpiAccess.h"
#include "gui/shell/Frmmmpimain.h"
#include "support/ReferenceScoring.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

namespace {

// The operator's password as a test gives it: the answers in turn (no answer left: refused), and why
// each was asked.
struct Operator {
  QList<bool> answers;
  QStringList asked;
  Operator() {
    OperatorGate::setCheck([this](QWidget*, const QString& why) {
      asked << why;
      return !answers.isEmpty() && answers.takeFirst();
    });
  }
  ~Operator() { OperatorGate::setCheck(nullptr); }
};

// The two switches, set for one test and put back.
struct SeatSettings {
  SeatSettings(const QString& lock, const QString& mode) {
    Settings::setText(Settings::Key::SubjectLock, lock);
    Settings::setText(Settings::Key::SubjectMode, mode);
  }
  ~SeatSettings() {
    Settings::setText(Settings::Key::SubjectLock, {});
    Settings::setText(Settings::Key::SubjectMode, {});
    Accounts::setInUse(false);
  }
};

frmmmpi1* openWindow() {
  openItemWindow();
  frmmmpi1* w = WindowRegistry::find<frmmmpi1>();
  if (!w) return nullptr;
  QApplication::setActiveWindow(w);
  EXPECT_TRUE(QTest::qWaitForWindowActive(w));
  return w;
}

// The visible top-level windows, by class.
QStringList shownWindows() {
  QStringList out;
  for (QWidget* t : QApplication::topLevelWidgets())
    if (t->isVisible()) out << QLatin1String(t->metaObject()->className());
  out.sort();
  return out;
}

bool comesBack(QWidget* w) {
  for (int i = 0; i < 50 && QApplication::activeWindow() != w; ++i) QTest::qWait(10);
  return QApplication::activeWindow() == w;
}

// The screens that a cover fills (the test runs on two screens), as many times as they are covered.
QStringList coveredScreens() {
  QStringList out;
  for (QWidget* t : QApplication::topLevelWidgets())
    if (t->isVisible() && t->objectName() == QLatin1String("screenCover") && t->geometry() == t->screen()->geometry())
      out << t->screen()->name();
  out.sort();
  return out;
}

// Every screen but the one of this window.
QStringList otherScreens(QWidget* w) {
  QStringList out;
  for (QScreen* s : QGuiApplication::screens())
    if (s != w->screen()) out << s->name();
  return out;
}

void closeAll() {
  OperatorGate::setCheck(nullptr);
  for (QWidget* t : QApplication::topLevelWidgets()) t->close();
  processEvents();
}
}  // namespace

TEST(SubjectLock, FollowsAccountsAndTheSettings) {
  struct Case {
    bool accounts;
    const char* lock;
    const char* mode;
    bool locked, subjectMode;
  };
  const Case cases[] = {
      {false, "", "", false, false},           {true, "", "", true, true},       {false, "true", "", true, false},
      {true, "false", "", true, true},         {true, "", "false", true, false}, {false, "", "true", true, true},
      {false, "false", "false", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.accounts << " " << c.lock << " " << c.mode);
    SeatSettings seat(QLatin1String(c.lock), QLatin1String(c.mode));
    Accounts::setInUse(c.accounts);
    EXPECT_EQ(SubjectLock::locked(), c.locked);
    EXPECT_EQ(SubjectLock::subjectMode(), c.subjectMode);
  }
}

TEST(SubjectLock, TheSettingsWindowSwitchesBoth) {
  TestDataFolder folder;
  SeatSettings seat({}, {});
  auto settle = [](bool lock, bool mode) {
    openAccessSettings();
    auto* w = WindowRegistry::find<frmmmpiAccess>();
    EXPECT_NE(w, nullptr);
    if (!w) return;
    w->Check3->setChecked(lock);
    w->Check4->setChecked(mode);
    w->Command1->click();
    processEvents();
  };
  settle(true, false);
  EXPECT_TRUE(SubjectLock::locked());
  EXPECT_FALSE(SubjectLock::subjectMode());
  settle(false, false);
  EXPECT_FALSE(SubjectLock::locked());
  // Subject mode locks the seat too: the lock's box is ticked and cannot be unticked.
  settle(false, true);
  EXPECT_TRUE(SubjectLock::locked());
  EXPECT_TRUE(SubjectLock::subjectMode());
  EXPECT_EQ(Settings::text(Settings::Key::SubjectMode), QStringLiteral("true"));
  openAccessSettings();
  if (auto* w = WindowRegistry::find<frmmmpiAccess>()) {
    EXPECT_TRUE(w->Check3->isChecked());
    EXPECT_FALSE(w->Check3->isEnabled());
    w->Check4->setChecked(false);
    EXPECT_TRUE(w->Check3->isEnabled());
    w->Command2->click();  // 取  消
    processEvents();
  }
  EXPECT_TRUE(SubjectLock::subjectMode());
  // With accounts the lock cannot be switched off; subject mode left as it is follows the accounts.
  Accounts::setInUse(true);
  Settings::setText(Settings::Key::SubjectMode, {});
  openAccessSettings();
  auto* w = WindowRegistry::find<frmmmpiAccess>();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->Check3->isChecked());
  EXPECT_FALSE(w->Check3->isEnabled());
  EXPECT_TRUE(w->Check4->isChecked());
  w->Command1->click();
  processEvents();
  EXPECT_EQ(Settings::text(Settings::Key::SubjectMode), QString());
  // Only an operator who may change the archive's settings switches subject mode.
  Accounts::setCurrent({QStringLiteral("小李"), Accounts::Role::Clerk});
  openAccessSettings();
  w = WindowRegistry::find<frmmmpiAccess>();
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->Check4->isEnabled());
  w->Check4->setChecked(false);
  w->Command1->click();
  processEvents();
  EXPECT_TRUE(SubjectLock::subjectMode());
  Accounts::setCurrent({});
  Accounts::setInUse(false);
  EXPECT_FALSE(SubjectLock::subjectMode());
}

TEST(SubjectLock, WithoutTheLockTheItemWindowIsAnOrdinaryWindow) {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  SeatSettings seat({}, {});
  Operator op;
  frmmmpi1* w = openWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->locked());
  EXPECT_EQ(w->windowModality(), Qt::NonModal);
  EXPECT_TRUE(w->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  w->Command6->click();  // 退  出 asks nobody
  processEvents();
  EXPECT_EQ(WindowRegistry::find<frmmmpi1>(), nullptr);
  EXPECT_TRUE(op.asked.isEmpty());
  closeAll();
}

TEST(SubjectLock, OtherWindowsAreOutOfReachAndLeavingNeedsThePassword) {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  SeatSettings seat(QStringLiteral("true"), QStringLiteral("false"));
  Operator op;
  Frmmmpimain main;
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  // Shortcuts of the main window, one working in its window, one application-wide.
  int fired = 0;
  QAction own(&main), everywhere(&main);
  own.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_J));
  everywhere.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
  everywhere.setShortcutContext(Qt::ApplicationShortcut);
  main.addAction(&own);
  main.addAction(&everywhere);
  for (QAction* a : {&own, &everywhere}) QObject::connect(a, &QAction::triggered, [&] { ++fired; });

  CurrentTest().clearForNewTest();
  // The personal-data window opens the test and closes itself under the lock.
  auto* personal = WindowRegistry::open<frmmmpi4>();
  frmmmpi1* w = openWindow();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->locked());
  personal->close();
  processEvents();
  EXPECT_EQ(WindowRegistry::find<frmmmpi4>(), nullptr);
  // Above everything, the whole screen, no title bar and so no close box.
  EXPECT_EQ(QApplication::activeModalWidget(), w);
  EXPECT_EQ(w->windowModality(), Qt::ApplicationModal);
  EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(w->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(w->windowState() & Qt::WindowFullScreen);
  EXPECT_EQ(w->geometry(), w->screen()->geometry());
  // Nothing of the other windows can be read on the other screen either.
  ASSERT_EQ(QGuiApplication::screens().size(), 2);
  EXPECT_EQ(coveredScreens(), otherScreens(w));
  w->Command1->click();
  w->Command2->click();  // on item 3 now
  const QByteArray answers = answersOnDisk();
  const QStringList before = shownWindows();

  // The main window by mouse and keyboard, through the window system and straight to its widgets:
  // 记录查询 opens nothing, its shortcuts do nothing.
  const QPoint button = main.Command19->mapTo(&main, main.Command19->rect().center());
  QTest::mouseClick(main.windowHandle(), Qt::LeftButton, {}, button);
  QTest::mouseClick(main.Command19, Qt::LeftButton);
  main.Command19->setFocus();
  QTest::keyClick(main.Command19, Qt::Key_Space);
  QTest::keyClick(main.windowHandle(), Qt::Key_J, Qt::ControlModifier);
  QTest::keyClick(main.Command19, Qt::Key_J, Qt::ControlModifier);
  QTest::keyClick(w, Qt::Key_K, Qt::ControlModifier);
  QTest::keyClick(w, Qt::Key_F1);  // the main window's help, application-wide
  processEvents();
  EXPECT_EQ(fired, 0);
  EXPECT_FALSE(main.isVisible());  // out of sight while the test holds the seat
  EXPECT_EQ(shownWindows(), before);
  // Minimised, the test fills the screen again.
  w->showMinimized();
  processEvents();
  EXPECT_EQ(w->windowState() & ~Qt::WindowActive, Qt::WindowFullScreen);
  // Switching to the main window (Alt+Tab) comes back to the test.
  main.windowHandle()->requestActivate();
  EXPECT_TRUE(comesBack(w));

  // Esc, Alt+F4 and the window manager's close: each asks the password; refused, nothing moves.
  op.answers = {false, false};
  QTest::keyClick(w, Qt::Key_Escape);
  QTest::keyClick(w, Qt::Key_F4, Qt::AltModifier);
  w->windowHandle()->close();
  processEvents();
  w->Command6->click();  // 退  出
  processEvents();
  EXPECT_EQ(op.asked, QStringList(2, QStringLiteral("在完成之前离开测试")));
  ASSERT_EQ(WindowRegistry::find<frmmmpi1>(), w);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->Label1[2]->text(), QStringLiteral("3"));
  EXPECT_EQ(answersOnDisk(), answers);
  EXPECT_TRUE(TestSession::unfinished());
  w->Command1->click();  // the subject goes on
  EXPECT_EQ(w->Label1[2]->text(), QStringLiteral("4"));

  // Given: the test is left, kept for later, and the main window works again.
  op.answers = {true};
  w->Command6->click();
  processEvents();
  EXPECT_EQ(op.asked.size(), 3);
  EXPECT_EQ(WindowRegistry::find<frmmmpi1>(), nullptr);
  EXPECT_TRUE(TestSession::unfinished());
  EXPECT_TRUE(coveredScreens().isEmpty());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  QApplication::setActiveWindow(&main);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  QTest::keyClick(&main, Qt::Key_J, Qt::ControlModifier);
  QTest::keyClick(&main, Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(fired, 2);  // the same keys, once the seat is free
  closeAll();
}

TEST(SubjectLock, SubjectModeShowsTheReportOnlyAfterThePassword) {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  SeatSettings seat({}, {});
  Accounts::setInUse(true);  // accounts on: locked, and subject mode by default
  Operator op;
  CurrentTest().clearForNewTest();
  CurrentTest().name = QStringLiteral("张三");
  CurrentTest().sex = QStringLiteral("男");
  frmmmpi1* w = openWindow();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->locked());
  for (int i = 0; i < 12; ++i) (i % 3 ? w->Command1 : w->Command2)->click();
  CurrentTestRecord expected;
  expected.sex = QStringLiteral("男");
  ASSERT_TRUE(referenceScoreTest(expected));

  w->Command5->click();  // 完  成
  processEvents();
  // Scored, but the subject sees only the message.
  EXPECT_EQ(CurrentTest().raw, expected.raw);
  EXPECT_EQ(CurrentTest().t_cn, expected.t_cn);
  EXPECT_EQ(WindowRegistry::find<frmmmpi6>(), nullptr);
  EXPECT_TRUE(w->LabelDone->isVisible());
  EXPECT_EQ(w->LabelDone->text(), QStringLiteral("测试已完成，请通知工作人员。"));
  EXPECT_FALSE(w->Frame1->isVisible());
  EXPECT_TRUE(w->Command8->isVisible());
  EXPECT_EQ(QApplication::activeModalWidget(), w);
  EXPECT_TRUE(op.asked.isEmpty());
  // The answer keys do nothing any more; a refused password keeps the report back.
  const QByteArray answers = answersOnDisk();
  QTest::keyClick(w, '1');
  op.answers = {false};
  w->Command8->click();
  processEvents();
  EXPECT_EQ(op.asked, QStringList{QStringLiteral("打开受试者的测试报告")});
  EXPECT_EQ(WindowRegistry::find<frmmmpi6>(), nullptr);
  EXPECT_EQ(WindowRegistry::find<frmmmpi1>(), w);
  EXPECT_EQ(answersOnDisk(), answers);

  op.answers = {true};
  w->Command8->click();
  processEvents();
  frmmmpi6* report = WindowRegistry::find<frmmmpi6>();
  ASSERT_NE(report, nullptr);
  EXPECT_TRUE(report->isVisible());
  EXPECT_EQ(report->Text1[0]->text(), QStringLiteral("张三"));
  // The report opened through the operator's password is on the trail.
  QList<Audit::Entry> opened;
  QString trailError;
  ASSERT_TRUE(Audit::read({{}, {}, {}, Audit::Action::ReportOpened}, &opened, &trailError));
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0].detail, QStringLiteral("张三的报告（受试者模式，输入操作员密码后打开）"));
  EXPECT_TRUE(coveredScreens().isEmpty()) << "the report is on no covered screen";
  EXPECT_EQ(WindowRegistry::find<frmmmpi1>(), nullptr);
  EXPECT_TRUE(TestSession::unfinished());  // kept until the report stores it
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(dialogs.messages().isEmpty());
  closeAll();
}

// The idle lock coming over the locked test: its login window takes the keyboard, the operator's
// password unlocks it, and the subject is back on the same item.
TEST(SubjectLock, TheIdleLockOverTheTestTakesTheOperatorsPassword) {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  SeatSettings seat({}, {});
  QString error;
  ASSERT_TRUE(Accounts::loadState(&error)) << error.toStdString();
  ASSERT_TRUE(Accounts::createAdministrator(QStringLiteral("王主任"), QStringLiteral("operator-secret"), &error))
      << error.toStdString();
  ASSERT_TRUE(Accounts::inUse());
  Operator op;
  CurrentTest().clearForNewTest();
  frmmmpi1* w = openWindow();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->locked());
  w->Command1->click();

  const QStringList byTheTest = coveredScreens();
  EXPECT_EQ(byTheTest, otherScreens(w));
  Seat::lock();
  processEvents();
  QPointer<frmmmpiLogin> lock = qobject_cast<frmmmpiLogin*>(QApplication::activeModalWidget());
  ASSERT_FALSE(lock.isNull());
  EXPECT_EQ(coveredScreens(), otherScreens(lock));  // the lock covers them, the test out of sight under it
  EXPECT_FALSE(w->isVisible());
  QApplication::setActiveWindow(lock);
  ASSERT_TRUE(QTest::qWaitForWindowActive(lock));
  lock->Text2->setFocus();
  QTest::keyClicks(lock->Text2, QStringLiteral("operator-"));
  for (const char c : QByteArray("secret")) QTest::keyClick(lock->windowHandle(), c);  // through the window system
  EXPECT_EQ(lock->Text2->text(), QStringLiteral("operator-secret"));
  QTest::keyClick(lock->Text2, Qt::Key_Return);
  processEvents();
  EXPECT_TRUE(lock.isNull() || !lock->isVisible());
  EXPECT_FALSE(Seat::locked());
  EXPECT_EQ(coveredScreens(), byTheTest);
  EXPECT_EQ(WindowRegistry::find<frmmmpi1>(), w);
  EXPECT_EQ(QApplication::activeModalWidget(), w);
  EXPECT_EQ(w->Label1[2]->text(), QStringLiteral("2"));
  Accounts::setCurrent({});
  closeAll();
}
