// Full disks: score --save, every exporter, backup and the item window's answer write on a small
// file system of its own (a tmpfs mounted by the test), filled up to a few sizes of free space. Each
// writer stores everything or nothing, and its message says exactly what was stored.
#include "core/audit/Audit.h"
#include "core/base/FactorOrder.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/transfer/BackupRestore.h"
#include "core/transfer/SealedBackup.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/session/Commands.h"
#include "gui/session/frmmmpi1.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

namespace {

// A tmpfs of `megabytes` mounted on a fresh folder for the life of the object.
class SmallDisk {
 public:
  explicit SmallDisk(int megabytes) {
    mounted_ =
        QProcess::execute(QStringLiteral("mount"),
                          {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                           QStringLiteral("size=%1m").arg(megabytes), QStringLiteral("mmpi-test"), dir_.path()}) == 0;
  }
  ~SmallDisk() {
    Db::closeAll();
    if (mounted_) QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), dir_.path()});
  }
  bool mounted() const { return mounted_; }
  QString path(const QString& name = {}) const {
    return name.isEmpty() ? dir_.path() : QDir(dir_.path()).filePath(name);
  }

  // Fills the file system with a filler file until `leave` bytes are free (0: not one block; -1: no
  // filler at all).
  void fill(qint64 leave) {
    if (leave < 0) return;
    QFile f(path(QStringLiteral("filler")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
    const QByteArray block(64 * 1024, 'x');
    while (f.write(block) == block.size() && f.flush()) {
    }
    const QByteArray small(512, 'x');
    while (f.write(small) == small.size() && f.flush()) {
    }
    f.close();
    if (leave > 0) {
      ASSERT_TRUE(f.resize(std::max<qint64>(0, f.size() - leave)));
    }
  }
  void empty() { QFile::remove(path(QStringLiteral("filler"))); }
  qint64 freeBytes() const {
    struct statvfs s {};
    if (::statvfs(QFile::encodeName(dir_.path()).constData(), &s) != 0) return -1;
    return qint64(s.f_bavail) * qint64(s.f_frsize);
  }

 private:
  QTemporaryDir dir_;
  bool mounted_ = false;
};

QByteArray sheets(int n) {
  QByteArray out;
  const QByteArray answers(399, '1');
  for (int i = 0; i < n; ++i)
    out += QStringLiteral("受试者%1\t%2\t30\t本科\t教师\t汉\t2026-12-19\t门诊\t北京市海淀区学院路")
               .arg(i)
               .arg(i % 2 ? QStringLiteral("女") : QStringLiteral("男"))
               .toUtf8() +
           '\t' + answers + '\n';
  return out;
}

int recordCount(const QString& folder) {
  int n = -1;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("disk-full-count"));
    db.setDatabaseName(QDir(folder).filePath(QStringLiteral("testdb.db")));
    if (db.open()) {
      QSqlQuery q(db);
      if (q.exec(QStringLiteral("SELECT count(*) FROM \"user\"")) && q.next()) n = q.value(0).toInt();
    }
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("disk-full-count"));
  return n;
}

void addRecords(int n) {
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  ASSERT_TRUE(db.transaction());
  QSqlQuery q(db);
  q.prepare(QStringLiteral(
      "INSERT INTO \"user\" (\"姓名\", \"性别\", \"地址\", \"测试日期\", \"L\") VALUES (?, '男', ?, '2024-01-02', 5)"));
  for (int i = 0; i < n; ++i) {
    q.addBindValue(QStringLiteral("记录%1").arg(i));
    q.addBindValue(QString(100, QChar(0x8def)));
    ASSERT_TRUE(q.exec());
  }
  ASSERT_TRUE(db.commit());
}

// Records with every raw score, for the reports and the screening list as well.
void addScoredRecords(int n) {
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  ASSERT_TRUE(db.transaction());
  QStringList columns{QStringLiteral("\"姓名\""), QStringLiteral("\"性别\""), QStringLiteral("\"年龄\""),
                      QStringLiteral("\"地址\""), QStringLiteral("\"来源\""), QStringLiteral("\"测试日期\"")};
  for (const QString& f : FactorOrder::typeStrings()) columns << QLatin1Char('"') + f + QLatin1Char('"');
  QStringList marks;
  for (qsizetype i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
  QSqlQuery q(db);
  q.prepare(QStringLiteral("INSERT INTO \"user\" (%1) VALUES (%2)").arg(columns.join(u','), marks.join(u',')));
  for (int i = 0; i < n; ++i) {
    q.addBindValue(QStringLiteral("记录%1").arg(i));
    q.addBindValue(i % 2 ? QStringLiteral("女") : QStringLiteral("男"));
    q.addBindValue(20 + i % 40);
    q.addBindValue(QString(60, QChar(0x8def)));
    q.addBindValue(QStringLiteral("门诊"));
    q.addBindValue(QStringLiteral("2026-12-19"));
    for (int f = 0; f < FactorOrder::kFactors; ++f) q.addBindValue(5 + (i * 7 + f * 3) % 30);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
  }
  ASSERT_TRUE(db.commit());
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Bytes left free; -1: the disk is not filled (the writer must then succeed).
const qint64 kFreeSizes[] = {0, 16 * 1024, 256 * 1024, 1024 * 1024, -1};

}  // namespace

// 20,000 sheets are more than SQLite's page cache holds: the transaction spills into the journal
// before its commit, so a full disk can strike in the middle of it as well as at the commit.
TEST(DiskFull, ScoreSaveStoresEverySheetOrNone) {
  SmallDisk disk(48);
  ASSERT_TRUE(disk.mounted()) << "mounting a tmpfs needs root";
  QTemporaryDir outside;
  const QString input = QDir(outside.path()).filePath(QStringLiteral("sheets.txt"));
  {
    QFile f(input);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(sheets(20000));
  }
  int refused = 0;
  for (qint64 free : kFreeSizes) {
    SCOPED_TRACE(free);
    const QString folder = disk.path(QStringLiteral("folder"));
    QDir(folder).removeRecursively();
    disk.empty();
    ASSERT_EQ(runTool({QStringLiteral("init"), folder}).exitCode, 0);
    const int before = recordCount(folder);
    ASSERT_EQ(before, 0);
    disk.fill(free);
    const ToolRun r =
        runTool({QStringLiteral("score"), QStringLiteral("--save"), QStringLiteral("--data-dir"), folder, input});
    disk.empty();
    const QString err = QString::fromUtf8(r.err);
    const int stored = recordCount(folder) - before;
    const QRegularExpressionMatch said = QRegularExpression(QStringLiteral("已存入 (\\d+) 条记录")).match(err);
    if (said.hasMatch()) {
      EXPECT_EQ(said.captured(1).toInt(), stored) << err.toStdString();
    } else {
      EXPECT_EQ(stored, 0) << err.toStdString();
    }
    if (free < 0) {
      EXPECT_EQ(r.exitCode, 0) << err.toStdString();
    }
    if (r.exitCode == 0) {
      EXPECT_EQ(stored, 20000) << err.toStdString();
    } else {
      // All or nothing: a run that failed stored nothing and says so.
      ++refused;
      EXPECT_EQ(stored, 0) << err.toStdString();
      EXPECT_FALSE(said.hasMatch()) << err.toStdString();
    }
  }
  EXPECT_GE(refused, 2);  // the disk really was too small
}

TEST(DiskFull, ExportWritesTheWholeFileOrNone) {
  TestDataFolder folder;
  addRecords(3000);
  Db::closeAll();
  SmallDisk disk(4);
  ASSERT_TRUE(disk.mounted()) << "mounting a tmpfs needs root";
  QDir().mkpath(disk.path(QStringLiteral("out")));
  const QString csv = QDir(disk.path(QStringLiteral("out"))).filePath(QStringLiteral("records.csv"));
  int refused = 0;
  for (qint64 free : kFreeSizes) {
    SCOPED_TRACE(free);
    disk.fill(free);
    const ToolRun r =
        runTool({QStringLiteral("export"), QStringLiteral("--data-dir"), folder.path(), QStringLiteral("--csv"), csv});
    disk.empty();
    const QStringList left = QDir(disk.path(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden);
    if (free < 0) {
      EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    if (r.exitCode == 0) {
      EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("已导出 3000 条记录"))) << r.err.toStdString();
      QFile f(csv);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      EXPECT_EQ(f.readAll().count("\r\n"), 3001);
      EXPECT_EQ(left, QStringList{QStringLiteral("records.csv")});
      QFile::remove(csv);
    } else {
      ++refused;
      EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("无法写入文件"))) << r.err.toStdString();
      EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
      EXPECT_EQ(left, QStringList{}) << "no partial file";
    }
  }
  EXPECT_GE(refused, 2);
}

TEST(DiskFull, BackupLeavesAWholeFolderOrNone) {
  TestDataFolder folder;
  addRecords(3000);
  SmallDisk disk(4);
  ASSERT_TRUE(disk.mounted()) << "mounting a tmpfs needs root";
  int refused = 0;
  for (qint64 free : kFreeSizes) {
    SCOPED_TRACE(free);
    disk.fill(free);
    QString made, error;
    const bool ok = BackupRestore::backup(disk.path(), &made, &error);
    disk.empty();
    const QStringList folders = QDir(disk.path()).entryList({QStringLiteral("MMPI备份-*")}, QDir::Dirs);
    if (free < 0) {
      EXPECT_TRUE(ok) << error.toStdString();
    }
    if (ok) {
      EXPECT_EQ(folders.size(), 1);
      EXPECT_EQ(QDir(made).entryList(QDir::Files, QDir::Name),
                (QStringList{QStringLiteral("data"), QStringLiteral("db2.db"), QStringLiteral("testdb.db")}));
      EXPECT_EQ(recordCount(made), 3000);
      EXPECT_TRUE(BackupRestore::check(made, &error)) << error.toStdString();
      QDir(made).removeRecursively();
    } else {
      ++refused;
      EXPECT_FALSE(error.isEmpty());
      EXPECT_EQ(folders, QStringList{}) << error.toStdString();
    }
  }
  EXPECT_GE(refused, 2);
}

// The sealed file of a protected backup likewise: the whole folder restores with its passphrase, or
// there is no folder at all, and no unprotected copy is left in the target.
TEST(DiskFull, ProtectedBackupLeavesAWholeFolderOrNone) {
  TestDataFolder folder;
  addRecords(3000);
  SmallDisk disk(4);
  ASSERT_TRUE(disk.mounted()) << "mounting a tmpfs needs root";
  SealedBackup::setCost(1, 8 << 20);  // what is tested is the writing
  const QString passphrase = QStringLiteral("磁盘已满时的备份密码");
  int refused = 0;
  for (qint64 free : kFreeSizes) {
    SCOPED_TRACE(free);
    disk.fill(free);
    QString made, error;
    const bool ok = BackupRestore::backup(disk.path(), &made, &error, QDateTime::currentDateTime(), passphrase);
    disk.empty();
    const QStringList folders = QDir(disk.path()).entryList({QStringLiteral("MMPI备份-*")}, QDir::Dirs);
    if (free < 0) {
      EXPECT_TRUE(ok) << error.toStdString();
    }
    if (ok) {
      EXPECT_EQ(folders.size(), 1);
      EXPECT_EQ(QDir(made).entryList(QDir::Files), QStringList{SealedBackup::fileName()});
      EXPECT_TRUE(BackupRestore::check(made, &error, passphrase)) << error.toStdString();
      QDir(made).removeRecursively();
    } else {
      ++refused;
      EXPECT_FALSE(error.isEmpty());
      EXPECT_EQ(folders, QStringList{}) << error.toStdString();
    }
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral(".work-*")}, QDir::Dirs | QDir::Hidden), QStringList{});
  }
  EXPECT_GE(refused, 2);
}

// The answer of a full disk is not lost silently: the window says so and stays on the item; once
// there is room again the same click stores it.
TEST(DiskFull, ItemWindowSaysWhenAnAnswerIsNotStored) {
  SmallDisk disk(4);
  ASSERT_TRUE(disk.mounted()) << "mounting a tmpfs needs root";
  DataFolder::setPath(disk.path(QStringLiteral("folder")));
  QString error;
  ASSERT_TRUE(DataFolder::ensure(&error)) << error.toStdString();
  ScriptedDialogs dialogs;
  openItemWindow();
  frmmmpi1* w = WindowRegistry::find<frmmmpi1>();
  ASSERT_TRUE(w);
  w->Command1->click();
  ASSERT_EQ(answersOnDisk().left(1), QByteArray("1"));
  disk.fill(0);
  int refused = 0;
  for (int i = 0; i < 40; ++i) {
    const QString item = w->Label1[2]->text();
    const QByteArray before = answersOnDisk();
    dialogs.clear();
    w->Command2->click();
    const QByteArray after = answersOnDisk();
    const int n = item.toInt();
    if (dialogs.messages().isEmpty()) {
      EXPECT_EQ(after.at(n - 1), '2') << n;
    } else {
      ++refused;
      EXPECT_TRUE(dialogs.messages().first().startsWith(QStringLiteral("答案未能保存")))
          << dialogs.messages().first().toStdString();
      EXPECT_EQ(after, before);
      EXPECT_EQ(w->Label1[2]->text(), item);  // still on the item
    }
  }
  EXPECT_GT(refused, 0);
  disk.empty();
  const QString item = w->Label1[2]->text();
  dialogs.clear();
  w->Command2->click();
  EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(answersOnDisk().at(item.toInt() - 1), '2');
  for (QWidget* t : QApplication::topLevelWidgets()) t->close();
  processEvents();
}

// Every exporter on a disk filled to leave each of a range of byte counts across its file's size:
// the whole file (the same as the file written with room to spare) or none, an old file of the same
// name kept as it was, nothing left beside it, and the message saying which and that the disk is full.
TEST(DiskFull, EveryExporterWritesTheWholeFileOrNone) {
  TestDataFolder folder;
  addScoredRecords(2000);
  QList<Audit::Entry> trail;
  {
    QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
    ASSERT_TRUE(db.transaction());
    for (int i = 0; i < 3000; ++i)
      ASSERT_TRUE(Audit::record(Audit::Action::ReportOpened, {i + 1}, QStringLiteral("磁盘已满试验第 %1 行").arg(i)));
    ASSERT_TRUE(db.commit());
    QString error;
    ASSERT_TRUE(Audit::read({}, &trail, &error)) << error.toStdString();
  }
  Db::closeAll();
  SmallDisk disk(8);
  ASSERT_TRUE(disk.mounted()) << "mounting a tmpfs needs root";
  const QString out = disk.path(QStringLiteral("out"));
  QDir().mkpath(out);

  struct Outcome {
    bool ok = false;
    QString said;    // the error message
    QString stdOut;  // what the tool printed as done
  };
  auto tool = [&](QStringList args) {
    return [&folder, args](const QString& path) {
      QStringList a = args;
      a.replaceInStrings(QStringLiteral("@"), path);
      a << QStringLiteral("--data-dir") << folder.path();
      const ToolRun r = runTool(a);
      return Outcome{r.exitCode == 0, QString::fromUtf8(r.err), QString::fromUtf8(r.out)};
    };
  };
  // A PDF carries the time it was written, a workbook its export time: the same size and a proper end.
  const auto identical = [](const QByteArray& made, const QByteArray& reference) { return made == reference; };
  const auto pdfWhole = [](const QByteArray& made, const QByteArray& reference) {
    return made.size() == reference.size() && made.trimmed().endsWith("%%EOF");
  };
  const auto sameSize = [](const QByteArray& made, const QByteArray& reference) {
    return made.size() == reference.size() && made.left(4) == reference.left(4);
  };
  const auto zipWhole = [](const QByteArray& made, const QByteArray&) {
    QTemporaryDir d;
    QFile f(d.filePath(QStringLiteral("check.xlsx")));
    return f.open(QIODevice::WriteOnly) && f.write(made) == made.size() && f.flush() &&
           QProcess::execute(QStringLiteral("unzip"), {QStringLiteral("-tqq"), f.fileName()}) == 0;
  };
  struct Exporter {
    const char* what;
    QString name;
    std::function<Outcome(const QString&)> run;
    std::function<bool(const QByteArray&, const QByteArray&)> whole;
  };
  const Exporter exporters[] = {
      {"CSV", QStringLiteral("records.csv"),
       tool({QStringLiteral("export"), QStringLiteral("--csv"), QStringLiteral("@")}), identical},
      {"XLSX", QStringLiteral("records.xlsx"),
       tool({QStringLiteral("export"), QStringLiteral("--xlsx"), QStringLiteral("@")}), zipWhole},
      {"SAV", QStringLiteral("records.sav"),
       tool({QStringLiteral("export"), QStringLiteral("--sav"), QStringLiteral("@")}), sameSize},
      {"screening CSV", QStringLiteral("screen.csv"),
       tool({QStringLiteral("group"), QStringLiteral("--from"), QStringLiteral("2026-01-01"), QStringLiteral("--to"),
             QStringLiteral("2026-12-31"), QStringLiteral("--screen"), QStringLiteral("--threshold"),
             QStringLiteral("50"), QStringLiteral("--csv"), QStringLiteral("@")}),
       identical},
      {"audit CSV", QStringLiteral("audit.csv"),
       [&trail](const QString& path) {
         Outcome o;
         o.ok = Audit::writeCsv(path, trail, &o.said);
         return o;
       },
       identical},
      {"report PDF", QStringLiteral("report.pdf"),
       tool({QStringLiteral("report"), QStringLiteral("--id"), QStringLiteral("7"), QStringLiteral("--pdf"),
             QStringLiteral("@")}),
       pdfWhole},
      {"group report PDF", QStringLiteral("group.pdf"),
       tool({QStringLiteral("group"), QStringLiteral("--from"), QStringLiteral("2026-01-01"), QStringLiteral("--to"),
             QStringLiteral("2026-12-31"), QStringLiteral("--report"), QStringLiteral("--pdf"), QStringLiteral("@")}),
       pdfWhole},
  };
  const QByteArray old("an older file of the same name\n");
  for (const Exporter& e : exporters) {
    SCOPED_TRACE(e.what);
    const QString path = QDir(out).filePath(e.name);
    disk.empty();
    const Outcome first = e.run(path);
    ASSERT_TRUE(first.ok) << first.said.toStdString();
    const QByteArray reference = readAll(path);
    ASSERT_FALSE(reference.isEmpty());
    ASSERT_TRUE(QFile::remove(path));
    const qint64 size = reference.size(), block = 4096;
    const qint64 leaves[] = {
        0,    block,        size / 4,          size / 2, size * 3 / 4, size - 2 * block, size - block,
        size, size + block, size + 16 * block, -1};
    int refused = 0, index = 0;
    for (qint64 leave : leaves) {
      SCOPED_TRACE(leave);
      const bool hadOld = index++ % 2 == 1;
      if (hadOld) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(old) == old.size());
      }
      disk.fill(std::max<qint64>(-1, leave));
      const Outcome o = e.run(path);
      disk.empty();
      const QStringList left = QDir(out).entryList(QDir::Files | QDir::Hidden | QDir::System);
      if (leave < 0 || leave >= size + 16 * block) {
        EXPECT_TRUE(o.ok) << o.said.toStdString();
      }
      if (o.ok) {
        EXPECT_TRUE(e.whole(readAll(path), reference)) << readAll(path).size() << " of " << size;
        if (!hadOld) EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
      } else {
        ++refused;
        EXPECT_TRUE(o.said.contains(QStringLiteral("磁盘已满"))) << o.said.toStdString();
        EXPECT_TRUE(o.said.contains(QDir::toNativeSeparators(path))) << o.said.toStdString();
        EXPECT_TRUE(o.said.contains(hadOld ? QStringLiteral("原有的文件未改动") : QStringLiteral("没有写出文件")))
            << o.said.toStdString();
        // Nothing claimed done ("已生成 0 份报告" at most).
        EXPECT_FALSE(o.stdOut.contains(QRegularExpression(QStringLiteral("[1-9]")))) << o.stdOut.toStdString();
        if (hadOld)
          EXPECT_EQ(readAll(path), old);
        else
          EXPECT_FALSE(QFileInfo::exists(path));
      }
      EXPECT_EQ(left, QFileInfo::exists(path) ? QStringList{e.name} : QStringList{}) << "nothing left beside it";
      QFile::remove(path);
    }
    EXPECT_GE(refused, 4);
  }
}

// A restore into a data folder on a full disk replaces nothing and says that the disk is full; with
// room, it restores everything.
TEST(DiskFull, RestoreSaysTheDiskIsFullAndReplacesNothing) {
  SmallDisk disk(8);
  ASSERT_TRUE(disk.mounted()) << "mounting a tmpfs needs root";
  DataFolder::setPath(disk.path(QStringLiteral("folder")));
  QString error;
  ASSERT_TRUE(DataFolder::ensure(&error)) << error.toStdString();
  addRecords(3000);
  QTemporaryDir outside;
  QString made;
  ASSERT_TRUE(BackupRestore::backup(outside.path(), &made, &error)) << error.toStdString();
  addRecords(10);
  Db::closeAll();
  int refused = 0;
  for (qint64 free : kFreeSizes) {
    SCOPED_TRACE(free);
    const int before = recordCount(DataFolder::path());
    disk.fill(free);
    QStringList kept;
    error.clear();
    const bool ok = BackupRestore::restore(made, &kept, &error);
    Db::closeAll();
    disk.empty();
    if (free < 0) {
      EXPECT_TRUE(ok) << error.toStdString();
    }
    if (ok) {
      EXPECT_EQ(recordCount(DataFolder::path()), 3000);
      for (const QString& k : kept) QFile::remove(k);
    } else {
      ++refused;
      EXPECT_TRUE(error.contains(QStringLiteral("磁盘已满"))) << error.toStdString();
      EXPECT_EQ(recordCount(DataFolder::path()), before);
    }
  }
  EXPECT_GE(refused, 2);
}

// An erasure on a full disk: the records asked for are all gone and the message says so, or none
// is and the message says the disk is full and nothing was erased; what it says of the bytes left in
// the file names the real cause.
TEST(DiskFull, EraseErasesAllOrNoneAndSaysWhich) {
  SmallDisk disk(8);
  ASSERT_TRUE(disk.mounted()) << "mounting a tmpfs needs root";
  DataFolder::setPath(disk.path(QStringLiteral("folder")));
  QString error;
  ASSERT_TRUE(DataFolder::ensure(&error)) << error.toStdString();
  addRecords(3000);
  Db::closeAll();
  const qint64 sizes[] = {0, 4 * 1024, 16 * 1024, 64 * 1024, 256 * 1024, 1024 * 1024, -1};
  int refused = 0, next = 1;
  for (qint64 free : sizes) {
    SCOPED_TRACE(free);
    // 300 records a time, each with an address of 100 characters to be overwritten.
    QStringList ids;
    for (int i = 0; i < 300; ++i) ids << QString::number(next + i);
    const int before = recordCount(DataFolder::path());
    disk.fill(free);
    const ToolRun r = runTool({QStringLiteral("erase"), QStringLiteral("--id"), ids.join(QLatin1Char(',')),
                               QStringLiteral("--data-dir"), DataFolder::path()});
    disk.empty();
    const QString said = QString::fromUtf8(r.err);
    const int erased = before - recordCount(DataFolder::path());
    if (free < 0) {
      EXPECT_EQ(r.exitCode, 0) << said.toStdString();
    }
    if (r.exitCode == 0) {
      EXPECT_EQ(erased, 300) << said.toStdString();
      EXPECT_TRUE(said.contains(QStringLiteral("已删除（应受试者要求）"))) << said.toStdString();
      EXPECT_FALSE(said.contains(QStringLiteral("另一个程序")))
          << "no other program had the file open: " << said.toStdString();
      next += 300;
    } else {
      ++refused;
      EXPECT_EQ(erased, 0) << said.toStdString();
      EXPECT_TRUE(said.contains(QStringLiteral("磁盘已满"))) << said.toStdString();
      EXPECT_FALSE(said.contains(QStringLiteral("已删除（"))) << said.toStdString();
    }
  }
  EXPECT_GE(refused, 2);
}
