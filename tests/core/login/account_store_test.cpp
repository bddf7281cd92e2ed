// The accounts on both stores (TestServer): logging in, the wait after wrong passwords, who may change
// what, and login switched off kept in the store.
#include "core/audit/Audit.h"
#include "core/base/Clock.h"
#include "core/login/AccountStore.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/Schema.h"
#include "core/store/ServerSchema.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>

using Accounts::Role;

namespace {
// Runs the account functions against both kinds of store, with the time held still so that waits
// can be checked to the second. The fixture opens an empty store, pins the clock at noon and makes
// the first administrator; the tests then add accounts, switch operators and compare both results
// and messages. The operator, the in-use flag and the clock are global, so the fixture resets them
// after each test. A restart of the program is played by closing the connections and loading the
// state again. The last test stands outside the fixture and upgrades an older server database.
const QString kAdminPassword = QStringLiteral("管理员的密码123");
const QString kPassword = QStringLiteral("correct-horse");
const QDateTime kNoon = QDateTime(QDate(2026, 12, 20), QTime(12, 0), Qt::UTC);

class AccountsOn : public ::testing::TestWithParam<StoreKind> {
 protected:
  // createAdministrator also signs the new administrator in, and the tests lean on that: they call
  // addAccount and setLoginOff without a logIn first. A failed ASSERT here skips the test body,
  // but TearDown still runs.
  void SetUp() override {
    store_ = std::make_unique<TestStore>(GetParam());
    Clock::setNow(kNoon);
    QString error;
    ASSERT_TRUE(Accounts::loadState(&error)) << error.toStdString();
    ASSERT_FALSE(Accounts::hasAccounts());
    ASSERT_FALSE(Accounts::inUse());
    ASSERT_TRUE(Accounts::createAdministrator(QStringLiteral("王主任"), kAdminPassword, &error)) << error.toStdString();
  }
  // Runs after a failed test too, so that a pinned time or a signed-in operator does not leak into
  // the next one. The store goes last, once the global state is reset.
  void TearDown() override {
    Clock::setNow({});
    Accounts::setCurrent({});
    Accounts::setInUse(false);
    store_.reset();
  }
  // Counts from the time already set, so calls add up: later(20), later(9) and later(1) end 30
  // seconds after noon.
  void later(int seconds) { Clock::setNow(Clock::now().addSecs(seconds)); }
  std::unique_ptr<TestStore> store_;
};

TEST_P(AccountsOn, FirstAdministratorSignsInAndOnlyOneIsEverMade) {
  EXPECT_TRUE(Accounts::inUse());
  EXPECT_EQ(Accounts::current().name, QStringLiteral("王主任"));
  EXPECT_EQ(Accounts::current().role, Role::Administrator);
  QString error;
  EXPECT_FALSE(Accounts::createAdministrator(QStringLiteral("第二个"), kAdminPassword, &error));
  EXPECT_EQ(error, QStringLiteral("已经有账户了，请用已有的账户登录。"));
  // A fresh start of the program reads the same state from the store.
  Accounts::setInUse(false);
  // The flag was just cleared and the connections are now dropped, so an inUse() that is true
  // again can only come from what loadState reads in the store.
  Db::closeAll();
  ASSERT_TRUE(Accounts::loadState(&error));
  EXPECT_TRUE(Accounts::hasAccounts());
  EXPECT_TRUE(Accounts::inUse());
  const auto all = Accounts::list(&error);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 1);
  // Exact equality holds because the creation time is taken from the pinned Clock and survives the
  // round trip through the store.
  EXPECT_EQ(all->at(0).created, kNoon);
}

TEST_P(AccountsOn, LoginRightWrongUnknownAndDisabled) {
  QString error;
  ASSERT_TRUE(Accounts::addAccount(QStringLiteral("李咨询"), Role::Counsellor, kPassword, &error));
  ASSERT_TRUE(Accounts::addAccount(QStringLiteral("赵录入"), Role::Clerk, kPassword, &error));
  ASSERT_TRUE(Accounts::setDisabled(QStringLiteral("赵录入"), true, &error)) << error.toStdString();
  const QString wrong = QStringLiteral("用户名或密码不正确。");
  // One login attempt and what it must give. An empty message goes with success, since logIn
  // writes nothing there when it lets the user in.
  struct Case {
    const char* name;
    QString password;
    bool in;
    QString message;
  } cases[] = {
      {"李咨询", kPassword, true, {}},
      {"李咨询", kPassword + QLatin1Char('x'), false, wrong},
      {"李咨询", QStringLiteral("CORRECT-HORSE"), false, wrong},
      {"没有这个人", kPassword, false, wrong},  // the same words: a name is not given away
      {"赵录入", kPassword, false, QStringLiteral("账户 赵录入 已停用，请与管理员联系。")},
      {"王主任", kAdminPassword, true, {}},
  };
  for (const Case& c : cases) {
    // Without this the operator of the previous case would stay, and the check below that a
    // refused login leaves no name could not hold.
    Accounts::setCurrent({});
    QString message;
    const QString name = QString::fromUtf8(c.name);
    EXPECT_EQ(Accounts::logIn(name, c.password, &message), c.in) << c.name;
    EXPECT_EQ(message, c.message) << c.name;
    EXPECT_EQ(Accounts::current().name, c.in ? name : QString()) << c.name;
  }
  // The administrator's case stands last in the table for a reason: he is the operator after the
  // loop, and setDisabled below needs his rights.
  EXPECT_EQ(Accounts::current().role, Role::Administrator);
  // Enabled again, the clerk's account works.
  ASSERT_TRUE(Accounts::setDisabled(QStringLiteral("赵录入"), false, &error));
  EXPECT_TRUE(Accounts::logIn(QStringLiteral("赵录入"), kPassword, &error));
  EXPECT_EQ(Accounts::current().role, Role::Clerk);
}

TEST_P(AccountsOn, FiveWrongPasswordsMakeTheNextTryWaitEvenAfterARestart) {
  QString error, message;
  ASSERT_TRUE(Accounts::addAccount(QStringLiteral("李咨询"), Role::Counsellor, kPassword, &error));
  // Four failures still give the plain message; the fifth is the first to start a wait.
  for (int i = 1; i <= 4; ++i) {
    EXPECT_FALSE(Accounts::logIn(QStringLiteral("李咨询"), QStringLiteral("wrong-%1").arg(i), &message));
    EXPECT_EQ(message, QStringLiteral("用户名或密码不正确。"));
  }
  EXPECT_FALSE(Accounts::logIn(QStringLiteral("李咨询"), QStringLiteral("wrong-5"), &message));
  EXPECT_EQ(message, QStringLiteral("密码已连续输错 5 次，请等 30 秒后再试。"));
  // During the wait even the right password is refused, and the seconds left are said.
  later(20);
  // Of the 30 seconds 20 are over, so 10 are left. The message still says 5 failures: a try during
  // the wait is not counted and does not start the wait anew.
  EXPECT_FALSE(Accounts::logIn(QStringLiteral("李咨询"), kPassword, &message));
  EXPECT_EQ(message, QStringLiteral("密码已连续输错 5 次，请等 10 秒后再试。"));
  // A restart of the program does not end the wait: it is kept in the store.
  Db::closeAll();
  ASSERT_TRUE(Accounts::loadState(&error));
  // 20 + 9 = 29 seconds have passed, which leaves the last one.
  later(9);
  EXPECT_FALSE(Accounts::logIn(QStringLiteral("李咨询"), kPassword, &message));
  EXPECT_EQ(message, QStringLiteral("密码已连续输错 5 次，请等 1 秒后再试。"));
  // After the wait one more wrong password waits twice as long.
  later(1);
  // Exactly 30 seconds after the fifth failure the password is checked again, so this try counts
  // as the sixth and doubles the wait from 30 to 60.
  EXPECT_FALSE(Accounts::logIn(QStringLiteral("李咨询"), QStringLiteral("wrong-6"), &message));
  EXPECT_EQ(message, QStringLiteral("密码已连续输错 6 次，请等 60 秒后再试。"));
  later(60);
  EXPECT_TRUE(Accounts::logIn(QStringLiteral("李咨询"), kPassword, &message)) << message.toStdString();
  // The right password ends the count.
  const auto all = Accounts::list(&error);
  ASSERT_TRUE(all);
  for (const Accounts::Account& a : *all) EXPECT_EQ(a.failures, 0) << a.name.toStdString();
  // Had the count gone on from six, this would bring another wait; the plain message shows that it
  // began again at one.
  EXPECT_FALSE(Accounts::logIn(QStringLiteral("李咨询"), QStringLiteral("wrong-7"), &message));
  EXPECT_EQ(message, QStringLiteral("用户名或密码不正确。"));
  // The waits grow to at most a quarter of an hour.
  EXPECT_EQ(Accounts::secondsToWait(4, Clock::now()), 0);
  // The wait is 30 seconds at 5 failures and doubles with each further one: 30, 60, 120 at 7. For
  // 40 failures that would be 30 doubled 35 times, more than 32 bits hold, so the limit of 900 has
  // to take effect without an overflow on the way.
  EXPECT_EQ(Accounts::secondsToWait(7, Clock::now()), 120);
  EXPECT_EQ(Accounts::secondsToWait(40, Clock::now()), 900);
}

TEST_P(AccountsOn, OnlyTheHashIsStoredAndShortPasswordsAreRefused) {
  QString error;
  // Seven characters are refused and the eight in the next call are accepted, which fixes the
  // limit from both sides.
  EXPECT_FALSE(Accounts::addAccount(QStringLiteral("李咨询"), Role::Counsellor, QStringLiteral("1234567"), &error));
  EXPECT_EQ(error, QStringLiteral("密码至少 8 个字符。"));
  ASSERT_TRUE(Accounts::addAccount(QStringLiteral("李咨询"), Role::Counsellor, QStringLiteral("12345678"), &error));
  // The name alone decides: another role and another password do not make it a different account.
  EXPECT_FALSE(Accounts::addAccount(QStringLiteral("李咨询"), Role::Clerk, kPassword, &error));
  EXPECT_EQ(error, QStringLiteral("已经有名为 李咨询 的账户。"));
  // A leading space is refused, not trimmed; trimming would have given the message about the
  // existing name instead.
  EXPECT_FALSE(Accounts::addAccount(QStringLiteral(" 李咨询"), Role::Clerk, kPassword, &error));
  EXPECT_EQ(error, QStringLiteral("用户名的前后不能有空格。"));
  // Reads the table directly, past the Accounts functions, to see what is really stored.
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  QSqlQuery q(db);
  ASSERT_TRUE(q.exec(QStringLiteral("SELECT \"hash\" FROM \"mmpi_accounts\" ORDER BY \"name\"")));
  QStringList hashes;
  while (q.next()) hashes << q.value(0).toString();
  // The administrator and one added account: the three refused calls left no row behind.
  ASSERT_EQ(hashes.size(), 2);
  for (const QString& h : hashes) {
    // The prefix names the Argon2id algorithm in the usual text form of such a hash.
    EXPECT_TRUE(h.startsWith(QStringLiteral("$argon2id$"))) << h.toStdString();
    EXPECT_FALSE(h.contains(QStringLiteral("12345678")));
    EXPECT_FALSE(h.contains(kAdminPassword));
  }
  // Only the file store has files here to search. The connections are closed first so that the
  // written data is on disk.
  if (GetParam() == StoreKind::Files) {
    Db::closeAll();
    // SQLite may keep recent changes in the -wal file beside the database, so both are searched.
    // That file can be gone after the last connection closes, hence a file that does not open is
    // passed over.
    for (const QString& f :
         {store_->file(QStringLiteral("testdb.db")), store_->file(QStringLiteral("testdb.db-wal"))}) {
      QFile file(f);
      if (!file.open(QIODevice::ReadOnly)) continue;
      const QByteArray bytes = file.readAll();
      // The password has Chinese characters, so it is compared as UTF-8 bytes.
      EXPECT_FALSE(bytes.contains(kAdminPassword.toUtf8())) << f.toStdString();
      EXPECT_FALSE(bytes.contains("12345678")) << f.toStdString();
    }
  }
}

TEST_P(AccountsOn, AccountChangesNeedTheAdministratorAndKeepOneAdministrator) {
  QString error;
  ASSERT_TRUE(Accounts::addAccount(QStringLiteral("李咨询"), Role::Counsellor, kPassword, &error));
  ASSERT_TRUE(Accounts::addAccount(QStringLiteral("赵录入"), Role::Clerk, kPassword, &error));
  // The only administrator can be neither disabled nor given another role; nobody disables himself.
  EXPECT_FALSE(Accounts::setDisabled(QStringLiteral("王主任"), true, &error));
  // He is both the only administrator and the operator; the words for the operator's own account
  // are the ones given, here and for the role below.
  EXPECT_EQ(error, QStringLiteral("不能停用正在使用的账户。"));
  EXPECT_FALSE(Accounts::changeRole(QStringLiteral("王主任"), Role::Clerk, &error));
  EXPECT_EQ(error, QStringLiteral("不能更改自己的角色。"));
  // A second administrator makes the next steps possible: once he is signed in, the first one can
  // be disabled, enabled and made a counsellor. Afterwards 李咨询 is the administrator, 王主任 a
  // counsellor and 赵录入 a clerk, and the rest of the test builds on these roles.
  ASSERT_TRUE(Accounts::changeRole(QStringLiteral("李咨询"), Role::Administrator, &error));
  ASSERT_TRUE(Accounts::logIn(QStringLiteral("李咨询"), kPassword, &error));
  ASSERT_TRUE(Accounts::setDisabled(QStringLiteral("王主任"), true, &error)) << error.toStdString();
  ASSERT_TRUE(Accounts::setDisabled(QStringLiteral("王主任"), false, &error));
  ASSERT_TRUE(Accounts::changeRole(QStringLiteral("王主任"), Role::Counsellor, &error));
  ASSERT_TRUE(Accounts::logIn(QStringLiteral("王主任"), kAdminPassword, &error));
  EXPECT_FALSE(Accounts::changeRole(QStringLiteral("李咨询"), Role::Clerk, &error));
  EXPECT_EQ(error, QStringLiteral("当前操作员（咨询师）无权管理账户。"));

  // What a counsellor and a clerk may not do, refused with the same words, nothing changed.
  for (const char* who : {"王主任", "赵录入"}) {
    // The clerk has to come last in this loop, because he must be the operator when
    // changeOwnPassword is called after it.
    ASSERT_TRUE(Accounts::logIn(QString::fromUtf8(who),
                                QString::fromUtf8(who) == QStringLiteral("王主任") ? kAdminPassword : kPassword,
                                &error));
    const QString refusal = Accounts::refusal(Accounts::current().role, Accounts::Right::ManageAccounts);
    // Each entry is one change that needs the right to manage accounts, wrapped to a common form
    // so that one loop can check them all.
    const std::function<bool(QString*)> changes[] = {
        [](QString* e) { return Accounts::addAccount(QStringLiteral("新人"), Role::Administrator, kPassword, e); },
        [](QString* e) { return Accounts::setDisabled(QStringLiteral("李咨询"), true, e); },
        [](QString* e) { return Accounts::resetPassword(QStringLiteral("李咨询"), QStringLiteral("another-one"), e); },
        [](QString* e) { return Accounts::changeRole(QStringLiteral("李咨询"), Role::Clerk, e); },
        [](QString* e) { return Accounts::setLoginOff(true, e); },
    };
    for (const auto& change : changes) {
      // Cleared so that the message of the change before cannot pass for this one.
      error.clear();
      EXPECT_FALSE(change(&error)) << who;
      EXPECT_EQ(error, refusal) << who;
    }
  }
  // A user changes his own password, given the old one.
  EXPECT_FALSE(Accounts::changeOwnPassword(QStringLiteral("not-the-old"), QStringLiteral("new-password"), &error));
  EXPECT_EQ(error, QStringLiteral("原密码不正确。"));
  ASSERT_TRUE(Accounts::changeOwnPassword(kPassword, QStringLiteral("new-password"), &error)) << error.toStdString();
  EXPECT_FALSE(Accounts::logIn(QStringLiteral("赵录入"), kPassword, &error));
  EXPECT_TRUE(Accounts::logIn(QStringLiteral("赵录入"), QStringLiteral("new-password"), &error));
  // A password reset by the administrator also ends a wait.
  for (int i = 0; i < 5; ++i) Accounts::logIn(QStringLiteral("李咨询"), QStringLiteral("wrong-one"), &error);
  // The clock stands still, so the wait from the five failures cannot run out before the reset
  // below.
  ASSERT_TRUE(Accounts::logIn(QStringLiteral("李咨询"), kPassword, &error) == false);
  // Set directly, because the only administrator is the very account that is waiting and cannot
  // log in.
  Accounts::setCurrent({QStringLiteral("李咨询"), Role::Administrator});
  ASSERT_TRUE(Accounts::resetPassword(QStringLiteral("李咨询"), QStringLiteral("fresh-start"), &error));
  // No time has passed since the failures, so this login works only if the reset cleared the
  // count.
  EXPECT_TRUE(Accounts::logIn(QStringLiteral("李咨询"), QStringLiteral("fresh-start"), &error)) << error.toStdString();
}

TEST_P(AccountsOn, LoginSwitchedOffIsKeptInTheStore) {
  QString error;
  ASSERT_TRUE(Accounts::setLoginOff(true, &error)) << error.toStdString();
  EXPECT_FALSE(Accounts::inUse());
  // With login off the operator has no name but the administrator's role, which is why
  // setLoginOff(false) further down is allowed without anyone signing in.
  EXPECT_TRUE(Accounts::current().name.isEmpty());
  EXPECT_EQ(Accounts::current().role, Role::Administrator);
  Db::closeAll();
  // Set to the opposite of the stored state, so that loadState has to correct it.
  Accounts::setInUse(true);
  ASSERT_TRUE(Accounts::loadState(&error));
  EXPECT_TRUE(Accounts::loginOff());
  EXPECT_FALSE(Accounts::inUse());
  ASSERT_TRUE(Accounts::setLoginOff(false, &error));
  Db::closeAll();
  ASSERT_TRUE(Accounts::loadState(&error));
  EXPECT_FALSE(Accounts::loginOff());
  EXPECT_TRUE(Accounts::inUse());
}

TEST_P(AccountsOn, TheLockOpensForTheOperatorOrAnAdministratorOnly) {
  QString error, message;
  ASSERT_TRUE(Accounts::addAccount(QStringLiteral("李咨询"), Role::Counsellor, kPassword, &error));
  ASSERT_TRUE(Accounts::addAccount(QStringLiteral("赵录入"), Role::Clerk, kPassword, &error));
  ASSERT_TRUE(Accounts::logIn(QStringLiteral("赵录入"), kPassword, &error));
  Accounts::lock();
  // The password is right, but a colleague who is neither the operator nor an administrator is
  // still refused.
  EXPECT_FALSE(Accounts::unlock(QStringLiteral("李咨询"), kPassword, &message));
  EXPECT_EQ(message, QStringLiteral("只有当前操作员（赵录入）或管理员的密码可以用在这里。"));
  EXPECT_FALSE(Accounts::unlock(QStringLiteral("赵录入"), QStringLiteral("wrong-one"), &message));
  EXPECT_TRUE(Accounts::unlock(QStringLiteral("赵录入"), kPassword, &message));
  EXPECT_EQ(Accounts::current().name, QStringLiteral("赵录入"));
  EXPECT_TRUE(Accounts::unlock(QStringLiteral("王主任"), kAdminPassword, &message));
  // An administrator who unlocks takes over as operator, with his own name and role, instead of
  // opening the lock for the clerk.
  EXPECT_EQ(Accounts::current().name, QStringLiteral("王主任"));
  EXPECT_EQ(Accounts::current().role, Role::Administrator);
}

// A name that is no account's is refused as a wrong password is: the same words, the same work (one
// hash checked, none made, from the first try on) and the same waits after five tries, kept in the
// store over a restart. The trail and the store keep no such name: it may be a password typed into
// the name field.
TEST_P(AccountsOn, AMissingNameCostsWhatAWrongPasswordCostsAndWaitsAlike) {
  QString error;
  ASSERT_TRUE(Accounts::addAccount(QStringLiteral("李咨询"), Role::Counsellor, kPassword, &error));
  const QString typedAsName = QStringLiteral("李咨询") + kPassword;
  const auto tries = [&](const QString& name) {
    QStringList seen;
    for (int i = 1; i <= 8; ++i) {
      if (i == 7) {  // a restart of the program keeps the wait
        Db::closeAll();
        EXPECT_TRUE(Accounts::loadState(&error));
      }
      if (i == 8) later(30);  // the wait over, the next wrong try is checked and waits twice as long
      const Accounts::HashWork before = Accounts::hashWork();
      QString message;
      EXPECT_FALSE(Accounts::logIn(name, QStringLiteral("wrong-%1").arg(i), &message));
      const Accounts::HashWork after = Accounts::hashWork();
      seen << QStringLiteral("%1 made %2 checked %3")
                  .arg(message)
                  .arg(after.made - before.made)
                  .arg(after.checked - before.checked);
    }
    return seen;
  };
  const QString wrong = QStringLiteral("用户名或密码不正确。 made 0 checked 1");
  const QString waitNow = QStringLiteral("密码已连续输错 5 次，请等 30 秒后再试。 made 0 checked 1");
  const QString waiting = QStringLiteral("密码已连续输错 5 次，请等 30 秒后再试。 made 0 checked 0");
  const QStringList expected{
      wrong,   wrong,   wrong,   wrong,
      waitNow, waiting, waiting, QStringLiteral("密码已连续输错 6 次，请等 60 秒后再试。 made 0 checked 1")};
  const QDateTime start = Clock::now();
  EXPECT_EQ(tries(typedAsName), expected);
  Clock::setNow(start);
  EXPECT_EQ(tries(QStringLiteral("李咨询")), expected);

  QList<Audit::Entry> rows;
  ASSERT_TRUE(Audit::read({{}, {}, {}, Audit::Action::LoginFailed}, &rows, &error)) << error.toStdString();
  ASSERT_EQ(rows.size(), 16);
  for (int i = 0; i < rows.size(); ++i) {
    const QString& detail = rows[i].detail;
    EXPECT_FALSE(detail.contains(kPassword)) << detail.toStdString();
    EXPECT_EQ(detail.startsWith(QStringLiteral("用户名 李咨询：")), i >= 8) << detail.toStdString();
    EXPECT_EQ(detail.startsWith(QStringLiteral("未知的用户名")), i < 8) << detail.toStdString();
  }
  // Nothing the store keeps holds the text typed as a name.
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  for (const QString& table : Db::tableNames(db)) {
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT * FROM %1").arg(Db::quoteIdent(table))));
    while (q.next())
      for (int c = 0; c < q.record().count(); ++c)
        EXPECT_FALSE(q.value(c).toString().contains(kPassword)) << table.toStdString();
  }
}

// Runs every test of the fixture once per store; storeKindName supplies the store's part of the
// test name.
INSTANTIATE_TEST_SUITE_P(BothStores, AccountsOn, ::testing::Values(StoreKind::Files, StoreKind::Server), storeKindName);

// A server database made before the accounts gets their table when a workstation starts on it, and a
// second start finds nothing left to do.
TEST(ServerSchemaUpgrade, AnEarlierDatabaseGetsTheAccountsTable) {
  // Sets the upgrade up by hand: a current server database loses the accounts table and has its
  // recorded version put back, so it looks like one from before that step.
  TestStore store(StoreKind::Server);
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  QSqlQuery q(db);
  ASSERT_TRUE(q.exec(QStringLiteral("DROP TABLE \"mmpi_accounts\"")));
  // Version 2 is the one before the accounts' step; the steps after it all run.
  ASSERT_TRUE(q.exec(QStringLiteral("UPDATE \"mmpi_schema\" SET \"version\" = 2")));
  // Each upgrade step adds a row of its own to the version table, so the row set to 2 is followed
  // by one for each later version. With kVersion at 4 the list would be 2, 3, 4.
  QList<int> expected;
  for (int v = 2; v <= ServerSchema::kVersion; ++v) expected << v;
  QString error, notice;
  // The first round runs the missing steps; the second must leave the same list, with no version
  // entered twice.
  for (int start = 0; start < 2; ++start) {
    ASSERT_TRUE(DataFolder::ensure(&error, &notice)) << error.toStdString();
    db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
    QSqlQuery v(db);
    ASSERT_TRUE(v.exec(QStringLiteral("SELECT \"version\" FROM \"mmpi_schema\" ORDER BY \"version\"")));
    QList<int> versions;
    while (v.next()) versions << v.value(0).toInt();
    EXPECT_EQ(versions, expected);
    EXPECT_FALSE(Db::findTable(db, Schema::kAccountsTable).isEmpty());
  }
  ASSERT_TRUE(Accounts::loadState(&error)) << error.toStdString();
  // The upgrade creates the table empty, so the next start finds no accounts and login is not yet
  // in use.
  EXPECT_FALSE(Accounts::hasAccounts());
}

}  // namespace
