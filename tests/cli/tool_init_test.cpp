// mmpi-tool init after a killed init: the next run removes the half-made folders earlier runs for the
// same folder left, and nothing else.
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {
void touch(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("x");
}
}  // namespace

TEST(ToolInit, TheNextInitRemovesWhatAKilledOneLeftAndNothingElse) {
  QTemporaryDir root;
  const QString target = QDir(root.path()).filePath(QStringLiteral("记录"));
  // Killed (strace's fault injection) at its third rename, in the middle of filling the new folder.
  QProcess killed;
  killed.start(QStringLiteral("strace"),
               {QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-e"),
                QStringLiteral("inject=rename,renameat,renameat2:signal=KILL:when=3"),
                QDir(qEnvironmentVariable("MMPI_TEST_BUILD_DIR")).filePath(QStringLiteral("mmpi-tool")),
                QStringLiteral("init"), target});
  ASSERT_TRUE(killed.waitForFinished(60000));
  ASSERT_FALSE(QFileInfo::exists(target));
  const QStringList left = QDir(root.path()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
  ASSERT_EQ(left.size(), 1) << left.join(u' ').toStdString();
  ASSERT_TRUE(left[0].startsWith(QStringLiteral(".记录-new-"))) << left[0].toStdString();

  // One an older version left (no process number in its name), and folders that are not this
  // command's: another target's, and a user's of a name like it holding a file of their own.
  touch(QDir(root.path()).filePath(QStringLiteral(".记录-new-Ab12Cd/testdb.db")));
  touch(QDir(root.path()).filePath(QStringLiteral(".记录-new-Ab12Cd/help/index.html")));
  touch(QDir(root.path()).filePath(QStringLiteral(".其他-new-Ef34Gh/testdb.db")));
  touch(QDir(root.path()).filePath(QStringLiteral(".记录-new-Ij56Kl/我的笔记.txt")));

  const ToolRun again = runTool({QStringLiteral("init"), target});
  ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
  EXPECT_EQ(
      QDir(root.path()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
      (QStringList{QStringLiteral(".其他-new-Ef34Gh"), QStringLiteral(".记录-new-Ij56Kl"), QStringLiteral("记录")}));
}
