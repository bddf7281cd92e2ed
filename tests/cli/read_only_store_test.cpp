// A database of the data folder that its user cannot write is named as such, not as a file another
// program holds; and what a refused run leaves beside it does not refuse the next run once the file's
// owner is mended. Run as the user nobody, for whom the permissions hold.
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {
struct NobodyRun {
  int code = -1;
  QString err;
};

NobodyRun asNobody(const QStringList& arguments) {
  QProcess p;
  p.start(QStringLiteral("runuser"),
          QStringList{QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"),
                      QDir(qEnvironmentVariable("MMPI_TEST_BUILD_DIR")).filePath(QStringLiteral("mmpi-tool"))} +
              arguments);
  EXPECT_TRUE(p.waitForFinished(60000));
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardError())};
}

bool chownTo(const QString& path, uid_t uid) {
  return ::chown(QFile::encodeName(path).constData(), uid, gid_t(-1)) == 0;
}
}  // namespace

TEST(ReadOnlyStore, TheFileWithoutWritePermissionIsNamedAndMendedItWorksAgain) {
  ASSERT_EQ(::geteuid(), 0u) << "the test hands the folder to nobody";
  QTemporaryDir root;
  ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
  const QString folder = QDir(root.path()).filePath(QStringLiteral("data"));
  ASSERT_EQ(runTool({QStringLiteral("init"), folder}).exitCode, 0);
  const uid_t nobody = 65534;
  for (const QString& f : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
    ASSERT_TRUE(chownTo(QDir(folder).filePath(f), nobody));
  ASSERT_TRUE(chownTo(folder, nobody));
  const QStringList stats{QStringLiteral("stats"), QStringLiteral("--data-dir"), folder};
  ASSERT_EQ(asNobody(stats).code, 0);

  // db2.db belongs to another user now: nobody may read it, not write it.
  const QString key = QDir(folder).filePath(QStringLiteral("db2.db"));
  ASSERT_TRUE(chownTo(key, 0));
  ASSERT_EQ(::chmod(QFile::encodeName(key).constData(), 0644), 0);
  const NobodyRun refused = asNobody(stats);
  EXPECT_NE(refused.code, 0);
  EXPECT_TRUE(refused.err.contains(QStringLiteral("db2.db 没有写入权限"))) << refused.err.toStdString();
  EXPECT_FALSE(refused.err.contains(QStringLiteral("被另一个程序使用"))) << refused.err.toStdString();
  EXPECT_FALSE(refused.err.contains(QStringLiteral("locked"))) << refused.err.toStdString();

  // Given back, it works again, also with a shared-memory file that a run which could only read
  // left beside it with the database's read-only mode.
  ASSERT_TRUE(chownTo(key, nobody));
  QFile shm(key + QStringLiteral("-shm"));
  if (!shm.exists()) {
    ASSERT_TRUE(shm.open(QIODevice::WriteOnly));
    shm.close();
  }
  ASSERT_TRUE(chownTo(shm.fileName(), nobody));
  ASSERT_EQ(::chmod(QFile::encodeName(shm.fileName()).constData(), 0444), 0);
  const NobodyRun again = asNobody(stats);
  EXPECT_EQ(again.code, 0) << again.err.toStdString();
}
