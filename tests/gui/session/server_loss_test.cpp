// The item window on a server that goes away in the middle of a test and comes back (TestServer's
// tools run a cluster of this test's own): the answer is not reported stored, the window stays on
// the item, and the same key stores it once the server is back.
#include "core/session/CurrentTest.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/Server.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/session/Commands.h"
#include "gui/session/frmmmpi1.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

TEST(ServerLoss, TheItemWindowStaysOnTheItemAndStoresItWhenTheServerIsBack) {
  PrivateCluster cluster;
  Server::use(cluster.url());
  {
    TestDataFolder folder;
    ScriptedDialogs dialogs;
    openItemWindow();
    frmmmpi1* w = WindowRegistry::find<frmmmpi1>();
    ASSERT_NE(w, nullptr);
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    w->Command1->click();  // item 1: 是
    w->Command2->click();  // item 2: 否
    ASSERT_EQ(w->Label1[2]->text(), QStringLiteral("3"));

    ASSERT_TRUE(cluster.stop());
    w->Command1->click();
    ASSERT_EQ(dialogs.messages().size(), 1);
    const QString message = dialogs.messages().first();
    EXPECT_TRUE(message.startsWith(QStringLiteral("答案未能保存"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("数据库服务器 mmpi@"))) << message.toStdString();
    EXPECT_EQ(w->Label1[2]->text(), QStringLiteral("3"));
    EXPECT_EQ(w->Label1[1]->text(), QString());

    ASSERT_TRUE(cluster.start());
    w->Command1->click();  // the same answer again
    EXPECT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(w->Label1[2]->text(), QStringLiteral("4"));
    EXPECT_EQ(answersOnDisk().left(4), QByteArray("1210"));
    w->close();
    processEvents();
  }
  Db::closeAll();
  Server::useFiles();
}
