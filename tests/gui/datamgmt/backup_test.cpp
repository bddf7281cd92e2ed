// Backup and restore of the two databases through the backup window and its component.
#include "core/records/StoredAnswers.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/transfer/BackupRestore.h"
#include "gui/datamgmt/Commands.h"
#include "gui/datamgmt/DataBackup.h"
#include "gui/datamgmt/frmmmpi18.h"
#include "gui/kit/WindowRegistry.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

namespace {

void addRecord(const QString& name) {
  QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
  q.prepare(QStringLiteral("INSERT INTO \"user\" (\"姓名\", \"性别\", \"测试日期\") VALUES (?, '男', '2024-01-02')"));
  q.addBindValue(name);
  ASSERT_TRUE(q.exec());
}

QStringList names(const QString& dbPath) {
  QStringList out;
  const QString connection = QStringLiteral("backup-test-read");
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(dbPath);
    db.open();
    QSqlQuery q(db);
    q.exec(QStringLiteral("SELECT \"姓名\" FROM \"user\" ORDER BY rowid"));
    while (q.next()) out << q.value(0).toString();
  }
  QSqlDatabase::removeDatabase(connection);
  return out;
}

QStringList live() {
  QStringList out;
  QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
  q.exec(QStringLiteral("SELECT \"姓名\" FROM \"user\" ORDER BY rowid"));
  while (q.next()) out << q.value(0).toString();
  return out;
}

QStringList dataFolderFiles() {
  return QDir(DataFolder::path()).entryList({QStringLiteral("*.db*")}, QDir::Files, QDir::Name);
}

class Backups : public ::testing::Test {
 protected:
  void SetUp() override {
    openBackup();
    window_ = WindowRegistry::find<frmmmpi18>();
    ASSERT_TRUE(window_);
  }
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) w->close();
    processEvents();
  }
  // Backs up through the component; the folder it made.
  QString backUp() {
    dialogs_.fileAnswers << store_.path();
    QTest::mouseClick(window_->DataBackup1->backupButton, Qt::LeftButton);
    const QStringList made = QDir(store_.path()).entryList({QStringLiteral("MMPI备份-*")}, QDir::Dirs);
    EXPECT_EQ(made.size(), 1);
    return made.isEmpty() ? QString() : QDir(store_.path()).filePath(made.last());
  }
  void restoreFrom(const QString& folder) {
    dialogs_.fileAnswers << folder;
    dialogs_.confirmAnswers << true;
    QTest::mouseClick(window_->DataBackup1->restoreButton, Qt::LeftButton);
  }

  TestDataFolder folder_;
  QTemporaryDir store_;
  ScriptedDialogs dialogs_;
  frmmmpi18* window_ = nullptr;
};

}  // namespace

TEST_F(Backups, WindowBacksUpAndRestoresKeepingTheReplacedFiles) {
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("数据备份"));
  EXPECT_EQ(window_->Command1->text(), QStringLiteral("退   出"));
  addRecord(QStringLiteral("甲"));
  addRecord(QStringLiteral("乙"));
  const QString copy = backUp();
  ASSERT_FALSE(copy.isEmpty());
  EXPECT_EQ(QDir(copy).entryList(QDir::Files, QDir::Name),
            (QStringList{QStringLiteral("data"), QStringLiteral("db2.db"), QStringLiteral("testdb.db")}));
  EXPECT_EQ(names(QDir(copy).filePath(QStringLiteral("testdb.db"))),
            (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));
  ASSERT_EQ(dialogs_.messages().size(), 1);
  EXPECT_TRUE(dialogs_.messages()[0].startsWith(QStringLiteral("备份完成"))) << dialogs_.messages()[0].toStdString();

  addRecord(QStringLiteral("丙"));  // after the backup: only in the file that is replaced
  dialogs_.clear();
  restoreFrom(copy);
  EXPECT_EQ(dialogs_.calls.value(1).kind, QStringLiteral("confirm"));
  ASSERT_EQ(dialogs_.messages().size(), 1);
  EXPECT_TRUE(dialogs_.messages()[0].startsWith(QStringLiteral("恢复完成"))) << dialogs_.messages()[0].toStdString();
  EXPECT_EQ(live(), (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));

  const QStringList kept = QDir(DataFolder::path()).entryList({QStringLiteral("*.before-restore-*")}, QDir::Files);
  QStringList keptDbs =
      kept.filter(QRegularExpression(QStringLiteral("^(testdb|db2)\\.db\\.before-restore-\\d{8}-\\d{6}$")));
  keptDbs.sort();
  ASSERT_EQ(keptDbs.size(), 2) << kept.join(QLatin1Char(' ')).toStdString();
  EXPECT_EQ(names(DataFolder::file(keptDbs[1])),
            (QStringList{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")}));
  EXPECT_TRUE(dialogs_.messages()[0].contains(keptDbs[1]));
  EXPECT_TRUE(dialogs_.messages()[0].contains(keptDbs[0]));
  EXPECT_TRUE(dataFolderFiles().filter(QStringLiteral("restore-part")).isEmpty());

  // The restored files are in use at once, in WAL mode again.
  addRecord(QStringLiteral("丁"));
  QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
  q.exec(QStringLiteral("PRAGMA journal_mode"));
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.value(0).toString(), QStringLiteral("wal"));

  QTest::mouseClick(window_->Command1, Qt::LeftButton);
  processEvents();
  EXPECT_FALSE(WindowRegistry::find<frmmmpi18>());
}

TEST_F(Backups, DamagedOrForeignCopiesAreRefusedAndNothingIsReplaced) {
  addRecord(QStringLiteral("甲"));
  const QString copy = backUp();
  ASSERT_FALSE(copy.isEmpty());
  addRecord(QStringLiteral("乙"));
  const QStringList before = dataFolderFiles();

  // Pages overwritten in the middle of the file, a file cut short, a database of another program, a
  // text file, a copy without its key database.
  struct Case {
    const char* what;
    std::function<void(const QString& dir)> spoil;
    const char* says;
  };
  const QList<Case> cases{
      {"overwritten pages",
       [](const QString& dir) {
         QFile f(QDir(dir).filePath(QStringLiteral("testdb.db")));
         ASSERT_TRUE(f.open(QIODevice::ReadWrite));
         const qint64 size = f.size();
         for (qint64 at = 4096 * 2; at + 4096 <= size; at += 4096 * 3) {
           f.seek(at + 100);
           f.write(QByteArray(1500, '\x5a'));
         }
       },
       "已损坏"},
      {"cut short", [](const QString& dir) { QFile(QDir(dir).filePath(QStringLiteral("testdb.db"))).resize(4096 * 3); },
       "已损坏"},
      {"another program's database",
       [](const QString& dir) {
         const QString p = QDir(dir).filePath(QStringLiteral("db2.db"));
         QFile::remove(p);
         {
           QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
           db.setDatabaseName(p);
           db.open();
           QSqlQuery(db).exec(QStringLiteral("CREATE TABLE contacts (name TEXT)"));
         }
         QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
       },
       "不是本系统的数据库"},
      {"text file",
       [](const QString& dir) {
         QFile f(QDir(dir).filePath(QStringLiteral("testdb.db")));
         ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
         f.write(QByteArray(8192, 'a'));
       },
       "已损坏"},
      {"key database missing", [](const QString& dir) { QFile::remove(QDir(dir).filePath(QStringLiteral("db2.db"))); },
       "没有备份文件 db2.db"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString spoilt = QDir(store_.path()).filePath(QStringLiteral("spoilt-%1").arg(++n));
    QDir().mkpath(spoilt);
    for (const QString& name : BackupRestore::fileNames())
      QFile::copy(QDir(copy).filePath(name), QDir(spoilt).filePath(name));
    c.spoil(spoilt);
    dialogs_.clear();
    restoreFrom(spoilt);
    ASSERT_EQ(dialogs_.messages().size(), 1);
    EXPECT_TRUE(dialogs_.messages()[0].contains(QString::fromUtf8(c.says))) << dialogs_.messages()[0].toStdString();
    EXPECT_TRUE(dialogs_.messages()[0].contains(QStringLiteral("现有的数据没有改动")));
    EXPECT_FALSE(std::any_of(dialogs_.calls.begin(), dialogs_.calls.end(),
                             [](const auto& call) { return call.kind == QLatin1String("confirm"); }));
    EXPECT_EQ(live(), (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));
    EXPECT_EQ(dataFolderFiles(), before);
  }

  // The data folder itself is no backup.
  dialogs_.clear();
  restoreFrom(DataFolder::path());
  EXPECT_TRUE(dialogs_.messages().value(0).contains(QStringLiteral("数据文件夹")));
  EXPECT_EQ(dataFolderFiles(), before);
}

TEST_F(Backups, CancellingChangesNothing) {
  QTest::mouseClick(window_->DataBackup1->backupButton, Qt::LeftButton);
  QTest::mouseClick(window_->DataBackup1->restoreButton, Qt::LeftButton);
  EXPECT_TRUE(dialogs_.messages().isEmpty());
  const QString copy = backUp();
  const QStringList before = dataFolderFiles();
  dialogs_.clear();
  dialogs_.fileAnswers << copy;
  dialogs_.confirmAnswers << false;
  QTest::mouseClick(window_->DataBackup1->restoreButton, Qt::LeftButton);
  EXPECT_TRUE(dialogs_.messages().isEmpty());
  EXPECT_EQ(dataFolderFiles(), before);
}

// Another program holding the records database open (the command-line tool, say) keeps the restore
// from replacing the file under it; once it has let go, the restore goes ahead.
TEST_F(Backups, RestoreWaitsUntilNoOtherProgramHasTheDatabaseOpen) {
  addRecord(QStringLiteral("甲"));
  const QString copy = backUp();
  const QString other = QStringLiteral("other-program");
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), other);
    db.setDatabaseName(DataFolder::recordsDb());
    ASSERT_TRUE(db.open());
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM \"user\"")));
  }
  addRecord(QStringLiteral("乙"));
  dialogs_.clear();
  restoreFrom(copy);
  ASSERT_EQ(dialogs_.messages().size(), 1);
  EXPECT_TRUE(dialogs_.messages()[0].contains(QStringLiteral("另一个程序"))) << dialogs_.messages()[0].toStdString();
  EXPECT_TRUE(dialogs_.messages()[0].contains(QStringLiteral("现有的数据没有改动")));
  EXPECT_TRUE(dataFolderFiles().filter(QStringLiteral("before-restore")).isEmpty());
  EXPECT_TRUE(dataFolderFiles().filter(QStringLiteral("restore-part")).isEmpty());
  EXPECT_EQ(live(), (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));

  QSqlDatabase::database(other).close();
  QSqlDatabase::removeDatabase(other);
  dialogs_.clear();
  restoreFrom(copy);
  EXPECT_TRUE(dialogs_.messages().value(0).startsWith(QStringLiteral("恢复完成")))
      << dialogs_.messages().value(0).toStdString();
  EXPECT_EQ(live(), QStringList{QStringLiteral("甲")});
  const QStringList kept = dataFolderFiles().filter(QStringLiteral("testdb.db.before-restore"));
  ASSERT_EQ(kept.size(), 1);
  EXPECT_EQ(names(QDir(DataFolder::path()).filePath(kept[0])),
            (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));
}

TEST_F(Backups, RecordsKeepTheirAnswersThroughBackupAndRestore) {
  addRecord(QStringLiteral("甲"));
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  const QByteArray answers = QByteArray(200, '1') + QByteArray(199, '0');
  QString error;
  ASSERT_TRUE(StoredAnswers::save(db, 1, answers, &error)) << error.toStdString();
  const QString copy = backUp();
  ASSERT_FALSE(copy.isEmpty());
  {
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM \"user_answers\"")));
  }
  ASSERT_TRUE(StoredAnswers::load(db, 1).isEmpty());
  dialogs_.clear();
  restoreFrom(copy);
  ASSERT_EQ(dialogs_.messages().size(), 1);
  EXPECT_TRUE(dialogs_.messages()[0].startsWith(QStringLiteral("恢复完成"))) << dialogs_.messages()[0].toStdString();
  EXPECT_EQ(StoredAnswers::load(Db::open(DataFolder::recordsDb(), Db::Kind::Ours), 1), answers);
}
