// The records are their owner's alone: under umask 022 the data folder the tool makes and every file
// in it (the databases with their WAL and shared memory, restore's copies and the files it keeps, an
// import's files), the exports and the backups are private, and another local user reads none of
// them; a folder an older version left open is closed at the next start.
#include "core/store/DataFolder.h"
#include "core/store/DataSetImport.h"
#include "core/store/Database.h"
#include "core/transfer/BackupRestore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {
// Every file and folder under root that is readable, writable or enterable by anybody but its owner.
QStringList open(const QString& root) {
  QStringList out;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString p = it.next();
    struct stat s {};
    if (::lstat(QFile::encodeName(p).constData(), &s) == 0 && !S_ISLNK(s.st_mode) && (s.st_mode & 077))
      out << QStringLiteral("%1 %2").arg(QDir(root).relativeFilePath(p)).arg(s.st_mode & 0777, 0, 8);
  }
  return out;
}

// Whether the user nobody gets anything out of the command.
bool nobodyCan(const QStringList& command) {
  QProcess p;
  p.start(QStringLiteral("runuser"),
          QStringList{QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--")} + command);
  EXPECT_TRUE(p.waitForFinished(30000));
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

struct Umask {
  explicit Umask(mode_t m) : was(::umask(m)) {}
  ~Umask() { ::umask(was); }
  mode_t was;
};
}  // namespace

TEST(FileModes, EverythingTheProgramWritesIsPrivateWhateverTheUmask) {
  Umask umask(022);
  QTemporaryDir root;
  // Others may pass through the test's own folder: only the program's modes keep them out.
  ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
  const QString folder = QDir(root.path()).filePath(QStringLiteral("数据"));
  ASSERT_EQ(runTool({QStringLiteral("init"), folder}).exitCode, 0);
  const ToolRun saved =
      runTool({QStringLiteral("score"), QStringLiteral("--save"), QStringLiteral("--data-dir"), folder},
              "受试者甲\t男\t30\t本科\t教师\t汉\t2026-12-19\t门诊\t北京市海淀区\t" + QByteArray(399, '1') + '\n');
  ASSERT_EQ(saved.exitCode, 0) << saved.err.toStdString();
  const QString csv = QDir(root.path()).filePath(QStringLiteral("records.csv"));
  ASSERT_EQ(
      runTool({QStringLiteral("export"), QStringLiteral("--csv"), csv, QStringLiteral("--data-dir"), folder}).exitCode,
      0);

  // In this process: a backup, a restore of it (the replaced files kept), a data-set import, and the
  // records database open with its WAL and shared memory beside it.
  DataFolder::setPath(folder);
  QString error, made;
  ASSERT_TRUE(DataFolder::ensure(&error)) << error.toStdString();
  ASSERT_TRUE(BackupRestore::backup(root.path(), &made, &error)) << error.toStdString();
  QStringList kept;
  ASSERT_TRUE(BackupRestore::restore(made, &kept, &error)) << error.toStdString();
  ASSERT_FALSE(kept.isEmpty());
  QStringList faults;
  ASSERT_TRUE(
      DataSetImport::run(QDir(qEnvironmentVariable("MMPI_SOURCE_DIR")).filePath(QStringLiteral("data")), &faults))
      << faults.join(QLatin1Char('\n')).toStdString();
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours, &error);
  ASSERT_TRUE(db.isValid()) << error.toStdString();
  ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("UPDATE \"user\" SET \"职业\" = '医生'")));
  ASSERT_TRUE(QFile::exists(DataFolder::recordsDb() + QStringLiteral("-wal")));
  ASSERT_TRUE(QFile::exists(DataFolder::recordsDb() + QStringLiteral("-shm")));
  EXPECT_FALSE(QDir(folder).entryList({QStringLiteral("*.before-restore-*")}, QDir::Files).isEmpty());

  EXPECT_EQ(open(root.path()), QStringList{}) << "only the owner may read these";
  EXPECT_FALSE(nobodyCan({QStringLiteral("sqlite3"), QStringLiteral("-readonly"), DataFolder::recordsDb(),
                          QStringLiteral("select count(*) from user")}));
  EXPECT_FALSE(nobodyCan({QStringLiteral("cat"), csv}));
  EXPECT_FALSE(nobodyCan({QStringLiteral("ls"), folder}));
  Db::closeAll();

  // A folder an older version made open to all is closed at the next start, its own files with it;
  // a file of the user's own is left as it is.
  const QString mine = QDir(folder).filePath(QStringLiteral("我的说明.txt"));
  {
    QFile f(mine);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) ASSERT_EQ(::chmod(QFile::encodeName(it.next()).constData(), 0644), 0);
  ASSERT_TRUE(nobodyCan({QStringLiteral("cat"), QDir(folder).filePath(QStringLiteral("data"))}));
  ASSERT_EQ(runTool({QStringLiteral("stats"), QStringLiteral("--data-dir"), folder}).exitCode, 0);
  EXPECT_EQ(open(folder), QStringList{QStringLiteral("我的说明.txt 644")});
  EXPECT_FALSE(nobodyCan({QStringLiteral("sqlite3"), QStringLiteral("-readonly"), DataFolder::recordsDb(),
                          QStringLiteral("select count(*) from user")}));
}
