// Start-up with a data folder that cannot be made: a Chinese message naming it, and exit code 1.
#include "gui/shell/Startup.h"
#include "gui/kit/WindowRegistry.h"
#include "core/store/DataFolder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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
