// Backups protected by a passphrase, on the files and on the server (TestServer): made through the
// backup window, restored with the right passphrase, refused with a wrong one, with one changed byte
// or cut short, and then nothing is replaced. A restore keeps the operator accounts when the backup
// has none.
#include "core/login/AccountStore.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/Schema.h"
#include "core/transfer/BackupRestore.h"
#include "core/transfer/SealedBackup.h"
#include "gui/accounts/Modal.h"
#include "gui/accounts/Seat.h"
#include "gui/accounts/frmmmpiLogin.h"
#include "gui/datamgmt/Commands.h"
#include "gui/datamgmt/DataBackup.h"
#include "gui/datamgmt/frmmmpi18.h"
#include "gui/kit/WindowRegistry.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QtEndian>
#include <functional>

namespace {
const QString kPassphrase = QStringLiteral("心理咨询室-备份2024");

QStringList live() {
  QStringList out;
  QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
  EXPECT_TRUE(q.exec(QStringLiteral("SELECT \"姓名\" FROM \"user\" ORDER BY \"ID\"")));
  while (q.next()) out << q.value(0).toString();
  return out;
}

void addRecord(const QString& name) {
  QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
  q.prepare(QStringLiteral("INSERT INTO \"user\" (\"姓名\", \"性别\") VALUES (?, '男')"));
  q.addBindValue(name);
  ASSERT_TRUE(q.exec());
}

// Enough records that the sealed file has several parts on either store: addresses of text that does
// not compress much.
void addMany(int count) {
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  ASSERT_TRUE(db.transaction());
  QSqlQuery q(db);
  q.prepare(QStringLiteral("INSERT INTO \"user\" (\"姓名\", \"性别\", \"地址\") VALUES ('填充', '女', ?)"));
  quint32 seed = 12345;
  for (int i = 0; i < count; ++i) {
    QString address;
    for (int c = 0; c < 200; ++c) {
      seed = seed * 1103515245u + 12345u;
      address += QChar(char16_t(0x4E00 + (seed >> 16) % 0x5000));
    }
    q.addBindValue(address);
    ASSERT_TRUE(q.exec());
  }
  ASSERT_TRUE(db.commit());
}

// Every account row as stored, hashes and wrong-password counts included: compared, never printed.
QStringList accountRows() {
  QStringList out;
  QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
  EXPECT_TRUE(
      q.exec(QStringLiteral("SELECT \"name\", \"role\", \"hash\", \"disabled\", \"failures\", "
                            "\"failed_at\", \"created\" FROM \"mmpi_accounts\" ORDER BY \"name\"")));
  while (q.next()) {
    QStringList row;
    for (int i = 0; i < 7; ++i) row << q.value(i).toString();
    out << row.join(QLatin1Char('|'));
  }
  return out;
}

// Everything in the data folder, hidden entries too: what a refused restore must leave as it was.
QStringList dataFolderEntries() {
  return QDir(DataFolder::path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

class ProtectedBackup : public ::testing::TestWithParam<StoreKind> {
 protected:
  // The cheapest derivation: what is tested here is the checking, not the cost (the tool's test keeps it).
  static void SetUpTestSuite() { SealedBackup::setCost(1, 8 << 20); }
  static void TearDownTestSuite() {
    SealedBackup::setCost(crypto_pwhash_OPSLIMIT_MODERATE, crypto_pwhash_MEMLIMIT_MODERATE);
  }
  void SetUp() override {
    openBackup();
    window_ = WindowRegistry::find<frmmmpi18>();
    ASSERT_TRUE(window_);
  }
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) w->close();
    processEvents();
    Accounts::setCurrent({});
    Accounts::setInUse(false);
  }
  QStringList madeFolders() const {
    return QDir(target_.path()).entryList({QStringLiteral("MMPI备份-*")}, QDir::Dirs, QDir::Name);
  }

  TestStore store_{GetParam()};
  QTemporaryDir target_;
  ScriptedDialogs dialogs_;
  frmmmpi18* window_ = nullptr;
};

}  // namespace

TEST_P(ProtectedBackup, RestoredWithTheRightPassphraseOnlyAndNothingReplacedOtherwise) {
  DataBackup* component = window_->DataBackup1;
  addRecord(QStringLiteral("甲"));
  addRecord(QStringLiteral("乙"));
  const QString marked = QStringLiteral("一个不会偶然出现在密文中的长姓名");
  addRecord(marked);
  addMany(400);
  const QStringList backedUp = live();

  // Asked twice: two different answers make no backup.
  component->protect->setChecked(true);
  dialogs_.fileAnswers = {target_.path()};
  dialogs_.secretAnswers = {kPassphrase, QStringLiteral("另一个密码12345")};
  QTest::mouseClick(component->backupButton, Qt::LeftButton);
  EXPECT_EQ(dialogs_.messages(), QStringList{QStringLiteral("两次输入的备份密码不一致，没有备份。")});
  EXPECT_TRUE(madeFolders().isEmpty());

  dialogs_.clear();
  dialogs_.fileAnswers = {target_.path()};
  dialogs_.secretAnswers = {kPassphrase, kPassphrase};
  QTest::mouseClick(component->backupButton, Qt::LeftButton);
  ASSERT_EQ(dialogs_.messages().size(), 1);
  EXPECT_TRUE(dialogs_.messages()[0].startsWith(QStringLiteral("备份完成"))) << dialogs_.messages()[0].toStdString();
  ASSERT_EQ(madeFolders().size(), 1);
  const QString folder = QDir(target_.path()).filePath(madeFolders().first());
  // One sealed file and nothing readable: neither a name nor a database's or dump's signature.
  EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{SealedBackup::fileName()});
  const QByteArray sealed = readAll(QDir(folder).filePath(SealedBackup::fileName()));
  ASSERT_GT(sealed.size(), 2 * 64 * 1024);  // several parts
  for (const QByteArray& plain :
       {marked.toUtf8(), QByteArray("SQLite format 3"), QByteArray("PGDMP"), kPassphrase.toUtf8()})
    EXPECT_FALSE(sealed.contains(plain)) << plain.toStdString();
  // The passphrase was asked for, never shown.
  for (const Dialogs::Recorder::Call& c : dialogs_.calls) {
    EXPECT_FALSE(c.text.contains(kPassphrase));
    EXPECT_FALSE(c.title.contains(kPassphrase));
  }
  EXPECT_TRUE(dataFolderEntries().filter(QStringLiteral(".work-")).isEmpty());

  addRecord(QStringLiteral("丙"));
  const QStringList before = dataFolderEntries();

  // Refused, each with its reason, and the data as it was.
  struct Case {
    const char* what;
    std::function<QByteArray(QByteArray)> damage;
    QString passphrase;
    QString reason;
  };
  auto flip = [](qsizetype at) {
    return [at](QByteArray b) {
      const qsizetype i = at < 0 ? b.size() + at : at;
      b[i] = char(b[i] ^ 0x01);
      return b;
    };
  };
  const auto same = [](QByteArray b) { return b; };
  // A figure of the key derivation in the header (operations at byte 12, memory at byte 20) set beyond
  // what the program writes: refused before any work, not derived for minutes.
  auto cost = [](qsizetype at, quint64 value) {
    return [at, value](QByteArray b) {
      qToLittleEndian(value, b.data() + at);
      return b;
    };
  };
  const Case cases[] = {
      {"wrong passphrase", same, QStringLiteral("心理咨询室-备份2025"), QStringLiteral("备份密码不正确")},
      {"no passphrase", same, QString(), QStringLiteral("需要输入备份密码")},
      {"a byte of the first part", flip(200), kPassphrase, QStringLiteral("已损坏或被改动（第 1 段")},
      {"a byte in the middle", flip(sealed.size() / 2), kPassphrase, QStringLiteral("已损坏或被改动")},
      {"the last byte", flip(-1), kPassphrase, QStringLiteral("已损坏或被改动")},
      {"the salt", flip(30), kPassphrase, QStringLiteral("备份密码不正确")},
      {"cut off after a part", [](QByteArray b) { return b.left(100 + 64 * 1024 + 17); }, kPassphrase,
       QStringLiteral("不完整")},
      {"a byte added", [](QByteArray b) { return b.append('\x01'); }, kPassphrase, QStringLiteral("已损坏或被改动")},
      {"operations raised", cost(12, 1000), kPassphrase, QStringLiteral("开头已损坏或被改动")},
      {"memory raised", cost(20, quint64(1) << 30), kPassphrase, QStringLiteral("开头已损坏或被改动")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir copy;
    writeAll(copy.filePath(SealedBackup::fileName()), c.damage(sealed));
    QStringList kept;
    QString error;
    bool started = true;
    EXPECT_FALSE(BackupRestore::check(copy.path(), &error, c.passphrase));
    EXPECT_TRUE(error.contains(c.reason)) << error.toStdString();
    error.clear();
    EXPECT_FALSE(BackupRestore::restore(copy.path(), &kept, &error, QDateTime::currentDateTime(), &started, nullptr,
                                        c.passphrase));
    EXPECT_TRUE(error.contains(c.reason)) << error.toStdString();
    EXPECT_FALSE(started);
    EXPECT_TRUE(kept.isEmpty());
    EXPECT_EQ(live(), backedUp + QStringList{QStringLiteral("丙")});
    EXPECT_EQ(dataFolderEntries(), before);
  }

  // Sealed right but not a backup of this store: the message names the chosen folder.
  {
    QTemporaryDir foreign, plain;
    writeAll(plain.filePath(QStringLiteral("notes.txt")), "not a backup");
    QString error;
    ASSERT_TRUE(SealedBackup::seal(plain.path(), {QStringLiteral("notes.txt")},
                                   QDir(foreign.path()).filePath(SealedBackup::fileName()), kPassphrase, &error));
    QStringList kept;
    EXPECT_FALSE(BackupRestore::restore(foreign.path(), &kept, &error, QDateTime::currentDateTime(), nullptr, nullptr,
                                        kPassphrase));
    EXPECT_TRUE(error.contains(QDir::toNativeSeparators(foreign.path()))) << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral(".work-"))) << error.toStdString();
    EXPECT_EQ(dataFolderEntries(), before);
  }

  // The window: a wrong passphrase refused, the right one restores.
  dialogs_.clear();
  dialogs_.fileAnswers = {folder};
  dialogs_.secretAnswers = {QStringLiteral("不是这个密码")};
  QTest::mouseClick(component->restoreButton, Qt::LeftButton);
  ASSERT_EQ(dialogs_.messages().size(), 1);
  EXPECT_TRUE(dialogs_.messages()[0].contains(QStringLiteral("备份密码不正确")))
      << dialogs_.messages()[0].toStdString();
  EXPECT_TRUE(dialogs_.messages()[0].endsWith(QStringLiteral("现有的数据没有改动。")));
  EXPECT_EQ(live(), backedUp + QStringList{QStringLiteral("丙")});

  dialogs_.clear();
  dialogs_.fileAnswers = {folder};
  dialogs_.secretAnswers = {kPassphrase};
  dialogs_.confirmAnswers = {true};
  QTest::mouseClick(component->restoreButton, Qt::LeftButton);
  ASSERT_EQ(dialogs_.messages().size(), 1);
  EXPECT_TRUE(dialogs_.messages()[0].startsWith(QStringLiteral("恢复完成"))) << dialogs_.messages()[0].toStdString();
  EXPECT_EQ(live(), backedUp);
  EXPECT_TRUE(dataFolderEntries().filter(QStringLiteral(".work-")).isEmpty());
}

TEST_P(ProtectedBackup, ABackupWithoutAccountsKeepsTheLiveOnesAndOneWithAccountsBringsItsOwnBack) {
  const QString admin = QStringLiteral("王主任"), password = QStringLiteral("admin-secret-1");
  QString early, plainEarly, error, message;
  addRecord(QStringLiteral("甲"));
  ASSERT_TRUE(BackupRestore::backup(target_.path(), &early, &error, QDateTime::currentDateTime(), kPassphrase))
      << error.toStdString();
  ASSERT_TRUE(BackupRestore::backup(target_.path(), &plainEarly, &error)) << error.toStdString();
  ASSERT_TRUE(Accounts::createAdministrator(admin, password, &error)) << error.toStdString();
  ASSERT_TRUE(
      Accounts::addAccount(QStringLiteral("小李"), Accounts::Role::Clerk, QStringLiteral("clerk-secret-1"), &error))
      << error.toStdString();
  for (int i = 0; i < 2; ++i)
    EXPECT_FALSE(Accounts::logIn(QStringLiteral("小李"), QStringLiteral("wrong-one"), &message));
  const QStringList accounts = accountRows();
  ASSERT_EQ(accounts.size(), 2);
  ASSERT_TRUE(accounts.filter(QStringLiteral("小李|")).first().contains(QStringLiteral("|2|")));

  // The protected one through the window: the accounts stay as they were, and the message says so.
  dialogs_.fileAnswers = {early};
  dialogs_.secretAnswers = {kPassphrase};
  dialogs_.confirmAnswers = {true};
  QTest::mouseClick(window_->DataBackup1->restoreButton, Qt::LeftButton);
  ASSERT_EQ(dialogs_.messages().size(), 1);
  EXPECT_TRUE(dialogs_.messages()[0].startsWith(QStringLiteral("恢复完成"))) << dialogs_.messages()[0].toStdString();
  EXPECT_TRUE(dialogs_.messages()[0].contains(BackupRestore::accountsKeptText()));
  EXPECT_EQ(live(), QStringList{QStringLiteral("甲")});
  EXPECT_TRUE(accountRows() == accounts);
  // The next start asks for the login, not for a first administrator, and the same password opens.
  Accounts::setCurrent({});
  whenModal<frmmmpiLogin>([&](frmmmpiLogin* w) {
    if (w->mode() != frmmmpiLogin::Mode::Login) {
      ADD_FAILURE() << "not the login window";
      w->reject();
      return;
    }
    type(w->Text1, admin);
    type(w->Text2, password);
    enter(w->Text2);
  });
  EXPECT_EQ(Seat::signInAtStart(), Seat::Start::SignedIn);
  EXPECT_EQ(Accounts::current().name, admin);

  // Login switched off: the plain one keeps that choice too.
  ASSERT_TRUE(Accounts::setLoginOff(true, &error)) << error.toStdString();
  const QStringList stored = accountRows();
  QStringList kept;
  bool accountsKept = false;
  ASSERT_TRUE(BackupRestore::restore(plainEarly, &kept, &error, QDateTime::currentDateTime(), nullptr, nullptr, {},
                                     &accountsKept))
      << error.toStdString();
  EXPECT_TRUE(accountsKept);
  EXPECT_TRUE(accountRows() == stored);
  ASSERT_TRUE(Accounts::loadState(&error)) << error.toStdString();
  EXPECT_TRUE(Accounts::hasAccounts());
  EXPECT_TRUE(Accounts::loginOff());

  // A backup with accounts of its own brings those back, with its login choice.
  QString withAccounts;
  ASSERT_TRUE(BackupRestore::backup(target_.path(), &withAccounts, &error)) << error.toStdString();
  ASSERT_TRUE(Accounts::setLoginOff(false, &error)) << error.toStdString();
  ASSERT_TRUE(Accounts::addAccount(QStringLiteral("小张"), Accounts::Role::Counsellor,
                                   QStringLiteral("counsellor-secret-1"), &error))
      << error.toStdString();
  ASSERT_TRUE(BackupRestore::restore(withAccounts, &kept, &error, QDateTime::currentDateTime(), nullptr, nullptr, {},
                                     &accountsKept))
      << error.toStdString();
  EXPECT_FALSE(accountsKept);
  EXPECT_TRUE(accountRows() == stored);
  ASSERT_TRUE(Accounts::loadState(&error)) << error.toStdString();
  EXPECT_TRUE(Accounts::loginOff());
}

TEST_P(ProtectedBackup, AccountsThatCannotBeCarriedReplaceNothing) {
  // A backup whose accounts table, empty, has lost its columns: the live accounts do not fit into it.
  const auto exec = [](const QString& sql) {
    QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
    ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
  };
  addRecord(QStringLiteral("甲"));
  exec(QStringLiteral("DROP TABLE \"mmpi_accounts\""));
  exec(QStringLiteral("CREATE TABLE \"mmpi_accounts\" (\"name\" TEXT)"));
  QString folder, error;
  ASSERT_TRUE(BackupRestore::backup(target_.path(), &folder, &error, QDateTime::currentDateTime(), kPassphrase))
      << error.toStdString();
  exec(QStringLiteral("DROP TABLE \"mmpi_accounts\""));
  exec(Schema::accountsTableSql());
  ASSERT_TRUE(Accounts::createAdministrator(QStringLiteral("王主任"), QStringLiteral("admin-secret-1"), &error))
      << error.toStdString();
  addRecord(QStringLiteral("乙"));
  const QStringList accounts = accountRows();

  QStringList kept;
  bool started = true, accountsKept = true;
  EXPECT_FALSE(BackupRestore::restore(folder, &kept, &error, QDateTime::currentDateTime(), &started, nullptr,
                                      kPassphrase, &accountsKept));
  EXPECT_TRUE(error.contains(QStringLiteral("无法把现有的操作员账户带入恢复的数据"))) << error.toStdString();
  EXPECT_FALSE(error.contains(QLatin1String("psql:"))) << "no work file named: " << error.toStdString();
  EXPECT_FALSE(started);
  EXPECT_FALSE(accountsKept);
  EXPECT_EQ(live(), (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));
  EXPECT_TRUE(accountRows() == accounts);
}

INSTANTIATE_TEST_SUITE_P(BothStores, ProtectedBackup, ::testing::Values(StoreKind::Files, StoreKind::Server),
                         storeKindName);

// At the real cost of the key derivation.
TEST(ProtectedBackupTool, RestoreReadsThePassphraseFromAFileOrTheTerminal) {
  TestDataFolder folder;
  QTemporaryDir target;
  addRecord(QStringLiteral("甲"));
  QString made, error;
  ASSERT_TRUE(BackupRestore::backup(target.path(), &made, &error, QDateTime::currentDateTime(), kPassphrase))
      << error.toStdString();
  addRecord(QStringLiteral("乙"));
  Db::closeAll();
  const QString wrong = target.filePath(QStringLiteral("wrong.txt"));
  writeAll(wrong, "nicht das Passwort\n");
  QFile::setPermissions(wrong, QFile::ReadOwner | QFile::WriteOwner);
  const QStringList restore{QStringLiteral("restore"), QStringLiteral("--data-dir"), folder.path(), made};
  // What a killed backup left behind in the data folder goes at the next start.
  const QString left = folder.file(QStringLiteral(".work-backup-Ab12Cd"));
  ASSERT_TRUE(QDir().mkpath(left));
  writeAll(QDir(left).filePath(QStringLiteral("testdb.db")), "an unprotected copy");

  ToolRun run = runTool(restore + QStringList{QStringLiteral("--passphrase-file"), wrong});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(QString::fromUtf8(run.err).contains(QStringLiteral("备份密码不正确"))) << run.err.toStdString();
  EXPECT_FALSE(QFileInfo::exists(left));
  run = runTool(restore);  // no terminal to ask on: the way to give it is said
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(QString::fromUtf8(run.err).contains(QStringLiteral("--passphrase-file"))) << run.err.toStdString();
  EXPECT_EQ(live().size(), 2);
  Db::closeAll();

  // Typed at the terminal (a pseudo-terminal here), once the prompt is up, and not echoed.
  auto quoted = [](const QString& a) -> QString { return QLatin1Char('\'') + a + QLatin1Char('\''); };
  QStringList command{quoted(QDir(qEnvironmentVariable("MMPI_TEST_BUILD_DIR")).filePath(QStringLiteral("mmpi-tool")))};
  for (const QString& a : restore) command << quoted(a);
  QProcess p;
  p.start(QStringLiteral("script"),
          {QStringLiteral("-qec"), command.join(QLatin1Char(' ')), QStringLiteral("/dev/null")});
  ASSERT_TRUE(p.waitForStarted());
  QByteArray seen;
  const QString prompt = QStringLiteral("请输入备份密码：");
  while (!QString::fromUtf8(seen).contains(prompt) && p.waitForReadyRead(20000)) seen += p.readAll();
  ASSERT_TRUE(QString::fromUtf8(seen).contains(prompt)) << seen.toStdString();
  p.write(kPassphrase.toUtf8() + "\n");
  ASSERT_TRUE(p.waitForFinished(60000));
  seen += p.readAll();
  EXPECT_EQ(p.exitCode(), 0) << seen.toStdString();
  EXPECT_FALSE(QString::fromUtf8(seen).contains(kPassphrase)) << seen.toStdString();
  EXPECT_EQ(live(), QStringList{QStringLiteral("甲")});
  const ToolRun help = runTool({QStringLiteral("restore"), QStringLiteral("--help")});
  EXPECT_TRUE(QString::fromUtf8(help.out + help.err).contains(QStringLiteral("--passphrase-file")));
}
