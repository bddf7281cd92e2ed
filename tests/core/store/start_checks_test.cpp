// What a start finds in the data folder: the journal mode and sync of the databases, a file missing
// beside the other, two files of different sets, a damaged file, and the restore that is the way out.
#include "core/records/CsvExport.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/PageCheck.h"
#include "core/store/Schema.h"
#include "core/transfer/BackupRestore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <functional>

namespace {

QVariant pragma(const QSqlDatabase& db, const char* name) {
  QSqlQuery q(db);
  if (!q.exec(QStringLiteral("PRAGMA %1").arg(QLatin1String(name))) || !q.next()) return {};
  return q.value(0);
}

void addRecords(int n) {
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  ASSERT_TRUE(db.transaction());
  QSqlQuery q(db);
  q.prepare(QStringLiteral(
      "INSERT INTO \"user\" (\"姓名\", \"性别\", \"地址\", \"测试日期\", \"L\") VALUES (?, '女', ?, '2024-01-02', 3)"));
  for (int i = 0; i < n; ++i) {
    q.addBindValue(QStringLiteral("记录%1").arg(i));
    q.addBindValue(QString(QStringLiteral("地址第%1号").arg(i) + QString(80, QLatin1Char('x'))));
    ASSERT_TRUE(q.exec());
  }
  ASSERT_TRUE(db.commit());
}

// Overwrites the page of testdb.db that holds this text (a page of the records table).
bool spoilPageHolding(const QString& text) {
  Db::closeAll();
  QFile f(DataFolder::recordsDb());
  if (!f.open(QIODevice::ReadWrite)) return false;
  const QByteArray bytes = f.readAll();
  const qsizetype at = bytes.indexOf(text.toUtf8());
  if (at < 0) return false;
  const qint64 page = at / 4096;
  f.seek(page * 4096);
  f.write(QByteArray(4096, '\x5a'));
  return true;
}

}  // namespace

// Answers are durable as they are given only with the write-ahead log and a sync at every commit.
TEST(StartChecks, BothDatabasesRunInWalWithFullSync) {
  TestDataFolder folder;
  for (const QString& path : {DataFolder::recordsDb(), DataFolder::keyDb()}) {
    SCOPED_TRACE(path.toStdString());
    const QSqlDatabase db = Db::open(path, Db::Kind::Ours);
    ASSERT_TRUE(db.isValid());
    EXPECT_EQ(pragma(db, "journal_mode").toString(), QStringLiteral("wal"));
    EXPECT_EQ(pragma(db, "synchronous").toInt(), 2);  // FULL
  }
  // The mode is stored in the file itself, for every program that opens it.
  Db::closeAll();
  QFile f(DataFolder::recordsDb());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray header = f.read(20);
  EXPECT_EQ(int(header[18]), 2);
  EXPECT_EQ(int(header[19]), 2);
}

// A folder holding one database without the other, two databases of different sets, a licensed set
// without its analysis file, a damaged page: the start refuses with the file and the way out, and
// makes nothing in their place.
TEST(StartChecks, UnsoundFoldersAreRefusedNotCompleted) {
  struct Case {
    const char* what;
    std::function<void()> spoil;
    QStringList says;
  };
  const QStringList wayOut{QStringLiteral("备份")};
  const std::vector<Case> cases{
      {"records database missing",
       [] { QFile::remove(DataFolder::recordsDb()); },
       {QStringLiteral("缺少 testdb.db"), QStringLiteral("mmpi-tool restore")}},
      {"key database missing",
       [] { QFile::remove(DataFolder::keyDb()); },
       {QStringLiteral("缺少 db2.db"), QStringLiteral("mmpi-tool restore")}},
      {"key of another set",
       [] {
         QSqlDatabase key = Db::open(DataFolder::keyDb(), Db::Kind::Ours);
         ASSERT_TRUE(Schema::setMeta(key, Schema::kStampKey, QStringLiteral("another")));
       },
       {QStringLiteral("不属于同一套数据"), QStringLiteral("import-data")}},
      {"licensed set without its analysis file",
       [] {
         QSqlDatabase rec = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
         ASSERT_TRUE(Schema::setMeta(rec, QStringLiteral("dataset"), QStringLiteral("licensed")));
         QFile::remove(DataFolder::analysisFile());
       },
       {QStringLiteral("缺少分析文本文件 data"), QStringLiteral("不能以演示文本代替")}},
      {"switch journal that cannot be read",
       [] {
         QFile j(DataFolder::file(QStringLiteral("switch.journal")));
         ASSERT_TRUE(j.open(QIODevice::WriteOnly));
         j.write("mmpi-switch 1\nkind\timport\nfile\t../testdb.db\tx\t\n");  // cut short, and outside the folder
       },
       {QStringLiteral("switch.journal"), QStringLiteral("从备份恢复")}},
      {"analysis texts cut to half",
       [] {
         QFile f(DataFolder::analysisFile());
         ASSERT_TRUE(f.open(QIODevice::ReadWrite));
         ASSERT_TRUE(f.resize(f.size() / 2));
       },
       {QStringLiteral("分析文本文件 data 已损坏"), QStringLiteral("mmpi-tool restore")}},
      {"analysis texts of another set",
       [] {
         QFile f(DataFolder::analysisFile());
         ASSERT_TRUE(f.open(QIODevice::ReadWrite));
         QByteArray text = f.readAll();
         std::reverse(text.begin(), text.end());
         f.seek(0);
         f.write(text);
       },
       {QStringLiteral("不属于记录数据库 testdb.db 的这套数据"), QStringLiteral("import-data")}},
      {"records cut short by a page",
       [] { ASSERT_TRUE(QFile::resize(DataFolder::recordsDb(), QFileInfo(DataFolder::recordsDb()).size() - 4096)); },
       {QStringLiteral("testdb.db 已损坏")}},
      {"records cut inside a page",
       [] { ASSERT_TRUE(QFile::resize(DataFolder::recordsDb(), QFileInfo(DataFolder::recordsDb()).size() - 100)); },
       {QStringLiteral("testdb.db 已损坏"), QStringLiteral("截断"), QStringLiteral("从备份恢复")}},
      {"key that is no database",
       [] {
         QFile f(DataFolder::keyDb());
         ASSERT_TRUE(f.open(QIODevice::ReadWrite));
         f.write(QByteArray(16, 'x'));
       },
       {QStringLiteral("db2.db"), QStringLiteral("已损坏")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestDataFolder folder;
    addRecords(300);
    Db::closeAll();
    c.spoil();
    Db::closeAll();
    const QStringList before = QDir(folder.path()).entryList(QDir::Files, QDir::Name);
    QString error;
    EXPECT_FALSE(DataFolder::ensure(&error));
    for (const QString& s : c.says) EXPECT_TRUE(error.contains(s)) << error.toStdString();
    Db::closeAll();
    for (const char* companion : {"testdb.db-wal", "testdb.db-shm", "db2.db-wal", "db2.db-shm"})
      QFile::remove(folder.file(QLatin1String(companion)));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files, QDir::Name), before);
  }
}

namespace {
// A tool run on the folder that is killed while it has the folder open, as a power cut would end it.
void killedWhileOpen(const QString& folder) {
  const QStringList markers{QStringLiteral(".mmpi-open-*")};
  const qsizetype before = QDir(folder).entryList(markers, QDir::Files | QDir::Hidden).size();
  QProcess tool;
  tool.start(QDir(qEnvironmentVariable("MMPI_TEST_BUILD_DIR")).filePath(QStringLiteral("mmpi-tool")),
             {QStringLiteral("score"), QStringLiteral("--data-dir"), folder});
  ASSERT_TRUE(tool.waitForStarted());
  // It reads its answer sheets from the input, which stays open: it waits there with the folder open.
  QElapsedTimer waited;
  waited.start();
  while (QDir(folder).entryList(markers, QDir::Files | QDir::Hidden).size() == before && waited.elapsed() < 20000)
    QThread::msleep(10);
  ASSERT_GT(QDir(folder).entryList(markers, QDir::Files | QDir::Hidden).size(), before);
  tool.kill();
  ASSERT_TRUE(tool.waitForFinished());
}

QString pageCheckOf(const QString& folder) {
  PageCheck check(QDir(folder).filePath(QStringLiteral("testdb.db")), QDir(folder).filePath(QStringLiteral("db2.db")));
  QString found;
  QObject::connect(
      &check, &PageCheck::damaged, &check, [&](const QString& m) { found += m; }, Qt::DirectConnection);
  check.start();
  check.wait();
  return found;
}
}  // namespace

// A start reads what does not grow with the archive, so a damaged page inside it is not found there
// after a clean end; it is found by mmpi-tool check, by the program's reading in the background, by
// every backup, and by the next start after a program or tool on the folder was killed.
TEST(StartChecks, DamagedPageIsFoundWhereTheFullReadingRuns) {
  TestDataFolder folder;
  addRecords(300);
  EXPECT_EQ(pageCheckOf(folder.path()), QString());
  ToolRun r = runTool({QStringLiteral("check"), QStringLiteral("--data-dir"), folder.path()});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(QString::fromUtf8(r.out).contains(QStringLiteral("testdb.db：每一页都完好"))) << r.out.toStdString();

  ASSERT_TRUE(spoilPageHolding(QStringLiteral("地址第150号")));
  QString error;
  EXPECT_TRUE(DataFolder::ensure(&error)) << error.toStdString();
  EXPECT_FALSE(DataFolder::fullyChecked());

  r = runTool({QStringLiteral("check"), QStringLiteral("--data-dir"), folder.path()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("testdb.db 已损坏"))) << r.err.toStdString();
  EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("从备份恢复"))) << r.err.toStdString();
  EXPECT_TRUE(QString::fromUtf8(r.out).contains(QStringLiteral("db2.db：每一页都完好"))) << r.out.toStdString();

  const QString found = pageCheckOf(folder.path());
  EXPECT_TRUE(found.contains(QStringLiteral("testdb.db 已损坏"))) << found.toStdString();
  EXPECT_FALSE(found.contains(QStringLiteral("db2.db"))) << found.toStdString();

  QTemporaryDir parent;
  QString made;
  EXPECT_FALSE(BackupRestore::backup(parent.path(), &made, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("testdb.db 已损坏"))) << error.toStdString();
  EXPECT_EQ(QDir(parent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{});

  // A tool that was killed with the folder open: the next start reads every page, and refuses.
  DataFolder::closeCleanly();
  killedWhileOpen(folder.path());
  error.clear();
  EXPECT_FALSE(DataFolder::ensure(&error));
  EXPECT_TRUE(error.contains(QStringLiteral("testdb.db 已损坏"))) << error.toStdString();
  // Refused, the start leaves the sign of the unclean end where it was: the next one reads again.
  DataFolder::closeCleanly();
  error.clear();
  EXPECT_FALSE(DataFolder::ensure(&error));
  DataFolder::closeCleanly();
}

// A tool killed on a sound folder makes the next start read every page once; that start clears the
// sign, and another process that has the folder open (alive) is no sign of anything.
TEST(StartChecks, AnUncleanEndIsReadOnceAndALiveProcessIsNoSign) {
  TestDataFolder folder;
  DataFolder::closeCleanly();
  killedWhileOpen(folder.path());
  QString error;
  ASSERT_TRUE(DataFolder::ensure(&error)) << error.toStdString();
  EXPECT_TRUE(DataFolder::fullyChecked());
  DataFolder::closeCleanly();
  ASSERT_TRUE(DataFolder::ensure(&error)) << error.toStdString();
  EXPECT_FALSE(DataFolder::fullyChecked());
  // This process holds its own marker now; a start elsewhere sees it held.
  const ToolRun r = runTool({QStringLiteral("check"), QStringLiteral("--data-dir"), folder.path()});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  DataFolder::closeCleanly();
  ASSERT_TRUE(DataFolder::ensure(&error)) << error.toStdString();
  EXPECT_FALSE(DataFolder::fullyChecked());
  // Every marker is 0600, and none stays after a clean close.
  const QFileInfoList markers =
      QDir(folder.path()).entryInfoList({QStringLiteral(".mmpi-open*")}, QDir::Files | QDir::Hidden);
  ASSERT_EQ(markers.size(), 1);
  constexpr auto kOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                           QFile::WriteOther | QFile::ExeOther | QFile::ExeOwner;
  EXPECT_EQ(markers[0].permissions() & kOthers, QFile::Permissions());
  DataFolder::closeCleanly();
  EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral(".mmpi-open*")}, QDir::Files | QDir::Hidden), QStringList{});
}

// The analysis texts are checked from the first start of a folder that kept no digest of them (an
// older version's), and the demonstration texts, once removed, are put back and taken.
TEST(StartChecks, AnalysisTextsAreCheckedFromAnOlderFoldersNextStart) {
  TestDataFolder folder;
  {
    QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM \"mmpi_meta\" WHERE \"key\" = ?"));
    q.addBindValue(Schema::kAnalysisDigestKey);
    ASSERT_TRUE(q.exec());
  }
  Db::closeAll();
  QString error;
  ASSERT_TRUE(DataFolder::ensure(&error)) << error.toStdString();
  Db::closeAll();
  {
    QFile f(DataFolder::analysisFile());
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("一行多出来的文字\r\n");
  }
  EXPECT_FALSE(DataFolder::ensure(&error));
  EXPECT_TRUE(error.contains(QStringLiteral("删去这个 data 文件"))) << error.toStdString();
  Db::closeAll();
  ASSERT_TRUE(QFile::remove(DataFolder::analysisFile()));
  EXPECT_TRUE(DataFolder::ensure(&error)) << error.toStdString();
  Db::closeAll();
}

// A read that stops at a damaged page is no end of the table: the export fails and writes no file.
TEST(StartChecks, ExportFromADamagedFileFailsWithoutAFile) {
  TestDataFolder folder;
  addRecords(1000);
  ASSERT_TRUE(spoilPageHolding(QStringLiteral("地址第500号")));
  QTemporaryDir out;
  const QString csv = QDir(out.path()).filePath(QStringLiteral("records.csv"));
  int rows = -1;
  QString error;
  EXPECT_FALSE(CsvExport::write(csv, CsvExport::kAllRecords, {}, &rows, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("已损坏"))) << error.toStdString();
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});

  // The tool meets the damage while reading and names the file.
  Db::closeAll();
  const ToolRun r =
      runTool({QStringLiteral("export"), QStringLiteral("--data-dir"), folder.path(), QStringLiteral("--csv"), csv});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("testdb.db 已损坏"))) << r.err.toStdString();
  EXPECT_TRUE(r.out.isEmpty());
  EXPECT_FALSE(QFile::exists(csv));
}

// The way out the messages name: mmpi-tool restore works on a folder the start refuses.
TEST(StartChecks, RestoreBringsBackAMissingFile) {
  QTemporaryDir root;
  const QString folder = QDir(root.path()).filePath(QStringLiteral("folder"));
  const QString backup = QDir(root.path()).filePath(QStringLiteral("backup"));
  const QByteArray sheet =
      QByteArrayLiteral("王芳\t女\t25\t本科\t教师\t汉\t2026-12-20\t门诊\t北京\t") + QByteArray(399, '1') + '\n';
  ASSERT_EQ(runTool({QStringLiteral("init"), folder}).exitCode, 0);
  ASSERT_EQ(runTool({QStringLiteral("score"), QStringLiteral("--save"), QStringLiteral("--data-dir"), folder}, sheet)
                .exitCode,
            0);
  QDir().mkpath(backup);
  for (const char* name : {"testdb.db", "db2.db", "data"})
    ASSERT_TRUE(QFile::copy(QDir(folder).filePath(QLatin1String(name)), QDir(backup).filePath(QLatin1String(name))));
  ASSERT_TRUE(QFile::remove(QDir(folder).filePath(QStringLiteral("db2.db"))));
  // A record written after the backup by a program that was then killed: it is only in the journal.
  const QString live = QDir(folder).filePath(QStringLiteral("testdb.db"));
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("killed-program"));
    db.setDatabaseName(live);
    ASSERT_TRUE(db.open());
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO \"user\" (\"姓名\", \"测试日期\") VALUES ('李强', '2026-12-21')")));
    for (const char* c : {"-wal", "-shm"})
      QFile::copy(live + QLatin1String(c), live + QLatin1String(c) + QStringLiteral(".kept"));
    q = QSqlQuery();
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("killed-program"));
  for (const char* c : {"-wal", "-shm"}) {
    QFile::remove(live + QLatin1String(c));
    ASSERT_TRUE(QFile::rename(live + QLatin1String(c) + QStringLiteral(".kept"), live + QLatin1String(c)));
  }

  ToolRun r = runTool({QStringLiteral("stats"), QStringLiteral("--data-dir"), folder});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("缺少 db2.db"))) << r.err.toStdString();
  EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("db2.db"))));

  r = runTool({QStringLiteral("restore"), QStringLiteral("--data-dir"), folder, backup});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("恢复完成"))) << r.err.toStdString();
  r = runTool({QStringLiteral("export"), QStringLiteral("--data-dir"), folder, QStringLiteral("--csv"),
               QDir(root.path()).filePath(QStringLiteral("out.csv"))});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("已导出 1 条记录"))) << r.err.toStdString();
  // The testdb.db that was replaced stays, with the record of the killed program; there was no db2.db
  // to keep.
  const QStringList kept = QDir(folder).entryList({QStringLiteral("testdb.db.before-restore-*")}, QDir::Files);
  ASSERT_EQ(kept.filter(QRegularExpression(QStringLiteral("\\d$"))).size(), 1)
      << kept.join(QLatin1Char(' ')).toStdString();
  EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("db2.db.before-restore-*")}, QDir::Files).isEmpty());
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("kept-copy"));
    db.setDatabaseName(QDir(folder).filePath(kept.filter(QRegularExpression(QStringLiteral("\\d$"))).value(0)));
    ASSERT_TRUE(db.open());
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM \"user\"")) && q.next());
    EXPECT_EQ(q.value(0).toInt(), 2);
    q = QSqlQuery();
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("kept-copy"));
}
