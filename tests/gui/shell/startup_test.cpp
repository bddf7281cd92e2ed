// Start-up: a data folder that cannot be made gives a Chinese message naming it and exit code 1; the
// operator signs in before the main window.
#include "gui/shell/Startup.h"
#include "core/accounts/Operator.h"
#include "core/store/DataFolder.h"
#include "gui/accounts/frmmmpiLogin.h"
#include "gui/kit/OperatorGate.h"
#include "gui/kit/WindowRegistry.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

TEST(Startup, UnusableDataFolderStopsWithAMessage) {
  QTemporaryDir dir;
  QFile blocker(QDir(dir.path()).filePath(QStringLiteral("occupied")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  DataFolder::setPath(QDir(blocker.fileName()).filePath(QStringLiteral("mmpi")));  // below a plain file
  ScriptedDialogs dialogs;
  EXPECT_EQ(runProgram(*qApp), 1);
  ASSERT_EQ(dialogs.messages().size(), 1);
  EXPECT_TRUE(dialogs.messages()[0].startsWith(QStringLiteral("数据文件夹无法使用，程序不能启动。")));
  EXPECT_TRUE(dialogs.messages()[0].contains(QStringLiteral("occupied")));
  EXPECT_EQ(dialogs.calls[0].icon, Dialogs::Icon::Critical);
  EXPECT_EQ(WindowRegistry::mainWindow(), nullptr);
}

// The first start asks for the administrator before the main window, which then names the operator;
// the next start asks for the login, and Esc there leaves the program with no window opened.
TEST(Startup, TheFirstStartMakesTheAdministratorThenEveryStartLogsIn) {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  QString title;
  auto* poll = new QTimer();
  poll->setInterval(5);
  int step = 0;
  QObject::connect(poll, &QTimer::timeout, [&] {
    if (auto* login = qobject_cast<frmmmpiLogin*>(QApplication::activeModalWidget()); login && step == 0) {
      EXPECT_EQ(login->mode(), frmmmpiLogin::Mode::FirstStart);
      EXPECT_EQ(WindowRegistry::mainWindow(), nullptr);
      login->Text1->setText(QStringLiteral("王主任"));
      QTest::keyClicks(login->Text2, QStringLiteral("first-password"));
      QTest::keyClicks(login->Text3, QStringLiteral("first-password"));
      QTest::keyClick(login->Text3, Qt::Key_Return);
      step = 1;
    } else if (step == 1 && WindowRegistry::mainWindow() && WindowRegistry::mainWindow()->isVisible()) {
      title = WindowRegistry::mainWindow()->windowTitle();
      step = 2;
      QCoreApplication::exit(0);
    }
  });
  poll->start();
  EXPECT_EQ(runProgram(*qApp), 0);
  EXPECT_TRUE(title.endsWith(QStringLiteral("王主任（管理员）"))) << title.toStdString();
  Accounts::setCurrent({});

  step = 0;
  QObject::disconnect(poll, nullptr, nullptr, nullptr);
  QObject::connect(poll, &QTimer::timeout, [&] {
    if (auto* login = qobject_cast<frmmmpiLogin*>(QApplication::activeModalWidget())) {
      EXPECT_EQ(login->mode(), frmmmpiLogin::Mode::Login);
      QTest::keyClick(login->Text1, Qt::Key_Escape);
    }
  });
  EXPECT_EQ(runProgram(*qApp), 0);
  EXPECT_EQ(WindowRegistry::mainWindow(), nullptr);
  EXPECT_TRUE(Accounts::current().name.isEmpty());
  delete poll;
  Accounts::setInUse(false);
  OperatorGate::setCheck({});
  OperatorGate::setLock({});
}
