// mmpi-tool backup: a nightly backup from the command line, made by the backup window's writer, with
// its trail row and the right it needs; a restore from it gives the records back.
#include "core/login/AccountStore.h"
#include "core/store/Database.h"
#include "support/RecordFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {
QString u(const char* text) { return QString::fromUtf8(text); }

QString secretFile(const QString& path, const QByteArray& text) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
  f.close();
  f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  return path;
}

qlonglong records(const QString& folder) {
  const ToolRun stats = runTool({QStringLiteral("stats"), QStringLiteral("--data-dir"), folder});
  EXPECT_EQ(stats.exitCode, 0) << stats.err.toStdString();
  // "样本总数:\t2例"
  return QString::fromUtf8(stats.out).section(QLatin1Char('\t'), 1, 1).section(u("例"), 0, 0).toLongLong();
}
}  // namespace

TEST(ToolBackup, PlainAndProtectedBackupsRestoreTheRecords) {
  TestDataFolder folder;
  addRecord({{QStringLiteral("姓名"), QStringLiteral("甲")}, {QStringLiteral("性别"), QStringLiteral("男")}});
  addRecord({{QStringLiteral("姓名"), QStringLiteral("乙")}, {QStringLiteral("性别"), QStringLiteral("女")}});
  Db::closeAll();
  QTemporaryDir place;
  const QString d = folder.path();
  const QString secret = secretFile(QDir(place.path()).filePath(QStringLiteral("pass")), "nightly-secret\n");
  for (const bool sealed : {false, true}) {
    SCOPED_TRACE(sealed ? "protected" : "plain");
    QStringList line{QStringLiteral("backup"), place.path(), QStringLiteral("--data-dir"), d};
    if (sealed) line << QStringLiteral("--passphrase-file") << secret;
    const ToolRun run = runTool(line);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString made = QString::fromUtf8(run.out).trimmed();
    EXPECT_TRUE(QFileInfo(made).isDir()) << run.out.toStdString();
    EXPECT_EQ(QFileInfo(made).absolutePath(), QFileInfo(place.path()).absoluteFilePath());
    EXPECT_TRUE(QString::fromUtf8(run.err).contains(u("备份完成"))) << run.err.toStdString();
    EXPECT_EQ(QFileInfo::exists(QDir(made).filePath(QStringLiteral("mmpi-backup.sealed"))), sealed);
    EXPECT_EQ(QFileInfo::exists(QDir(made).filePath(QStringLiteral("testdb.db"))), !sealed);
    // Nothing but the finished backups stands beside them.
    for (const QString& name : QDir(place.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
      EXPECT_TRUE(name == QLatin1String("pass") || name.startsWith(u("MMPI备份-"))) << name.toStdString();

    // The records change; the restore from the backup brings the two back.
    addRecord({{QStringLiteral("姓名"), QStringLiteral("丙")}});
    Db::closeAll();
    ASSERT_EQ(records(d), 3);
    QStringList restore{QStringLiteral("restore"), made, QStringLiteral("--data-dir"), d};
    if (sealed) {
      // A wrong passphrase restores nothing, and the try is on the trail.
      const QString wrong = secretFile(QDir(place.path()).filePath(QStringLiteral("wrong")), "not-the-secret\n");
      const ToolRun refused = runTool(restore + QStringList{QStringLiteral("--passphrase-file"), wrong});
      EXPECT_EQ(refused.exitCode, 1) << refused.err.toStdString();
      ASSERT_EQ(records(d), 3);
      QFile::remove(wrong);
      restore << QStringLiteral("--passphrase-file") << secret;
    }
    const ToolRun back = runTool(restore);
    ASSERT_EQ(back.exitCode, 0) << back.err.toStdString();
    EXPECT_EQ(records(d), 2);
  }
  const ToolRun trail = runTool({QStringLiteral("audit"), QStringLiteral("--data-dir"), d});
  EXPECT_EQ(QString::fromUtf8(trail.out).count(u("mmpi-tool backup：备份到文件夹")), 2) << trail.out.toStdString();
  EXPECT_EQ(QString::fromUtf8(trail.out).count(u("恢复被拒绝，数据没有改动")), 1) << trail.out.toStdString();
}

// What an interrupted backup left (a hidden folder) goes with the next one; a folder that is not there,
// a short passphrase or a passphrase file others may read makes no backup.
TEST(ToolBackup, RefusalsLeaveNoBackupAndLeftoversAreRemoved) {
  TestDataFolder folder;
  Db::closeAll();
  QTemporaryDir place;
  const QString d = folder.path();
  const QString left = QDir(place.path()).filePath(u(".MMPI备份-20260101-020000.part"));
  ASSERT_TRUE(QDir().mkpath(QDir(left).filePath(u("MMPI备份-20260101-020000"))));
  const QString shortOne = secretFile(QDir(place.path()).filePath(QStringLiteral("short")), "short\n");
  const QString open = secretFile(QDir(place.path()).filePath(QStringLiteral("open")), "long-enough-secret\n");
  QFile::setPermissions(open, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
  struct Case {
    QStringList line;
    int exitCode;
    const char* said;
  };
  const QString missing = QDir(place.path()).filePath(QStringLiteral("no-such-folder"));
  const Case cases[] = {
      {{QStringLiteral("backup"), missing}, 1, "找不到文件夹"},
      {{QStringLiteral("backup"), place.path(), QStringLiteral("--passphrase-file"), shortOne}, 1, "至少"},
      {{QStringLiteral("backup"), place.path(), QStringLiteral("--passphrase-file"), open}, 1, "chmod 600"},
      {{QStringLiteral("backup")}, 2, "缺少保存备份的文件夹"},
  };
  for (const Case& c : cases) {
    const ToolRun run = runTool(c.line + QStringList{QStringLiteral("--data-dir"), d});
    const std::string shown = c.line.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(run.exitCode, c.exitCode) << shown << "\n" << run.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(run.err).contains(u(c.said))) << shown << "\n" << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << shown;
    EXPECT_TRUE(QDir(place.path()).entryList({u("MMPI备份-*")}, QDir::Dirs).isEmpty()) << shown;
  }
  EXPECT_FALSE(QFileInfo::exists(missing));
  const ToolRun run = runTool({QStringLiteral("backup"), place.path(), QStringLiteral("--data-dir"), d});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_FALSE(QFileInfo::exists(left));
  EXPECT_EQ(QDir(place.path()).entryList({u("MMPI备份-*")}, QDir::Dirs).size(), 1);
}

// With operator accounts, a backup needs the right the backup window needs: an administrator's.
TEST(ToolBackup, NeedsTheBackupRight) {
  TestStore store(StoreKind::Files);
  QString error;
  ASSERT_TRUE(Accounts::loadState(&error));
  ASSERT_TRUE(Accounts::createAdministrator(QStringLiteral("admin"), QStringLiteral("admin-password"), &error));
  ASSERT_TRUE(Accounts::addAccount(QStringLiteral("counsel"), Accounts::Role::Counsellor,
                                   QStringLiteral("counsel-password"), &error));
  Accounts::setCurrent({});
  Accounts::setInUse(false);
  Db::closeAll();
  QTemporaryDir place;
  const QString admin = secretFile(QDir(place.path()).filePath(QStringLiteral("a")), "admin-password\n");
  const QString counsel = secretFile(QDir(place.path()).filePath(QStringLiteral("c")), "counsel-password\n");
  const QString target = QDir(place.path()).filePath(QStringLiteral("backups"));
  ASSERT_TRUE(QDir().mkpath(target));
  auto backup = [&](const char* user, const QString& file) {
    return runTool({QStringLiteral("backup"), target, QStringLiteral("--data-dir"), store.path(),
                    QStringLiteral("--user"), QString::fromLatin1(user), QStringLiteral("--password-file"), file});
  };
  const ToolRun refused = backup("counsel", counsel);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(QString::fromUtf8(refused.err).contains(u("无权"))) << refused.err.toStdString();
  EXPECT_TRUE(QDir(target).isEmpty());
  const ToolRun done = backup("admin", admin);
  EXPECT_EQ(done.exitCode, 0) << done.err.toStdString();
  EXPECT_EQ(QDir(target).entryList({u("MMPI备份-*")}, QDir::Dirs).size(), 1);
}
