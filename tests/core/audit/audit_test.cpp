// The audit trail on both stores (TestServer): rows written and read back, changes refused through the
// program's own connection, the filter, the CSV, the server's upgrade step and the hardened set-up the
// help page gives, and a restore that keeps the trail going.
#include "core/audit/Audit.h"
#include "core/accounts/Operator.h"
#include "core/audit/AuditPrint.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/Server.h"
#include "core/store/ServerSchema.h"
#include "core/transfer/BackupRestore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimeZone>

namespace {
// Fetched afresh at each use rather than kept, because some tests call Db::closeAll() midway and
// the next call has to open the database again.
QSqlDatabase store() { return Db::open(DataFolder::recordsDb(), Db::Kind::Ours); }

// The empty filter sets no limit, so the whole trail comes back, oldest row first. A failed read
// marks the test as failed but still returns a list, so callers check its size before they index
// into it.
QList<Audit::Entry> all() {
  QList<Audit::Entry> rows;
  QString error;
  EXPECT_TRUE(Audit::read({}, &rows, &error)) << error.toStdString();
  return rows;
}

// Keeps the order of the rows, so comparing the result with a list checks the order as well as the
// content.
QStringList details(const QList<Audit::Entry>& rows) {
  QStringList out;
  for (const Audit::Entry& e : rows) out << e.detail;
  return out;
}

// A row as if written at this local time (tests of the filter; the program lets the store stamp it).
void addAt(const QDateTime& local, const QString& who, Audit::Action action, const QString& detail) {
  QSqlDatabase db = store();
  QSqlQuery q(db);
  // The server needs the text cast to a timestamp and a real boolean; the file store takes the
  // same text as it is, and 1 for true. The records column is left out, as the filter tests do not
  // look at it.
  q.prepare(Db::isServer(db) ? QStringLiteral("INSERT INTO \"mmpi_audit\" (\"at\", \"operator\", \"by_account\", "
                                              "\"workstation\", \"action\", \"detail\") VALUES (?::timestamptz, ?, "
                                              "true, 'w', ?, ?)")
                             : QStringLiteral("INSERT INTO \"mmpi_audit\" (\"at\", \"operator\", \"by_account\", "
                                              "\"workstation\", \"action\", \"detail\") VALUES (?, ?, 1, 'w', ?, ?)"));
  // The row is stored in UTC: 23:59 on 11 January in a UTC+8 zone is bound as
  // 2024-01-11T15:59:00.000Z. The closing Z matters on the server, whose cast would otherwise read
  // the text in the session's own time zone.
  q.addBindValue(local.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")));
  q.addBindValue(who);
  q.addBindValue(Audit::actionKey(action));
  q.addBindValue(detail);
  // ASSERT leaves only this helper, so after a failed insert the calling test runs on, already
  // marked as failed.
  ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
}

// The statement on the program's own connection; the store's words when it refused it, "" when it did it.
QString refusedBy(const QString& sql) {
  QSqlQuery q(store());
  return q.exec(sql) ? QString() : q.lastError().text();
}

// Runs each test once per store kind. The store is built before the test body and destroyed after
// TearDown, so no rows pass from one test to the next.
class AuditTrail : public ::testing::TestWithParam<StoreKind> {
 protected:
  // The current operator is not part of the fixture and would outlive it; clearing it keeps one
  // test's account out of the next one's rows.
  void TearDown() override { Accounts::setCurrent({}); }
  TestStore store_{GetParam()};
};
}  // namespace

// Writes one row with nobody signed in and two as a counsellor, then reads all three back and
// compares them field by field.
TEST_P(AuditTrail, WritesOneRowWithWhoWhereWhatAndWhich) {
  // With no account set, record() falls back to the system user and the row is marked as not
  // written by an account, which is what adds the suffix in who().
  Accounts::setCurrent({});
  QString error;
  // The ids come unsorted and with 4 twice. They are stored sorted, without the repeat and with
  // neighbours joined: 3, 4, 5 become 3-5, 9 stands alone, and 12, 13 become 12-13.
  ASSERT_TRUE(Audit::record(Audit::Action::Export, {9, 3, 4, 5, 12, 13, 4}, QStringLiteral("导出到 甲.csv"), &error))
      << error.toStdString();
  Accounts::setCurrent({QStringLiteral("张老师"), Accounts::Role::Counsellor});
  ASSERT_TRUE(Audit::record(Audit::Action::ReportOpened, {7}, {}, &error)) << error.toStdString();
  ASSERT_TRUE(Audit::record(Audit::Action::Backup, {}, {}, &error)) << error.toStdString();

  const QList<Audit::Entry> rows = all();
  // A hard stop, because the lines below index into the list.
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0].operatorName, Audit::systemUser());
  EXPECT_FALSE(rows[0].byAccount);
  EXPECT_EQ(rows[0].who(), Audit::systemUser() + QStringLiteral("（系统用户）"));
  EXPECT_EQ(rows[0].workstation, Server::workstation());
  EXPECT_EQ(rows[0].actionText(), QStringLiteral("导出"));
  EXPECT_EQ(rows[0].records, QStringLiteral("3-5,9,12-13"));
  EXPECT_EQ(rows[0].detail, QStringLiteral("导出到 甲.csv"));
  EXPECT_EQ(rows[1].who(), QStringLiteral("张老师"));
  EXPECT_EQ(rows[1].actionText(), QStringLiteral("查看报告"));
  EXPECT_EQ(rows[1].records, QStringLiteral("7"));
  EXPECT_EQ(rows[2].records, QString());
  // Ids grow in the order of writing, which is also the order in which read() returns the rows.
  EXPECT_LT(rows[0].id, rows[1].id);
  EXPECT_TRUE(rows[0].at.isValid());
  EXPECT_EQ(rows[0].at.timeSpec(), Qt::UTC);
  // The store's own time, a moment ago, shown in local time.
  EXPECT_LT(std::abs(rows[2].at.secsTo(QDateTime::currentDateTimeUtc())), 600);
  EXPECT_EQ(rows[2].localTime(), rows[2].at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

// Tries to change or empty the trail with plain SQL, checks that the row is untouched, and then
// makes the table refuse inserts to see how record() reports a failed write.
TEST_P(AuditTrail, RefusesEveryChangeThroughTheProgramsOwnConnection) {
  // The statements need a row to act on: SQLite triggers fire per row, so an UPDATE or DELETE that
  // matches nothing would succeed and look like a missing refusal. The first row of a new store
  // has id 1, which the last DELETE names.
  ASSERT_TRUE(Audit::record(Audit::Action::Delete, {1}, QStringLiteral("原样")));
  QStringList statements{QStringLiteral("UPDATE \"mmpi_audit\" SET \"detail\" = '改过'"),
                         QStringLiteral("UPDATE \"mmpi_audit\" SET \"operator\" = 'x' WHERE \"id\" > 0"),
                         QStringLiteral("DELETE FROM \"mmpi_audit\""),
                         QStringLiteral("DELETE FROM \"mmpi_audit\" WHERE \"id\" = 1")};
  // PostgreSQL does not fire DELETE triggers for TRUNCATE, so it has to be refused separately.
  // SQLite has no such statement; there it would fail as a syntax error and prove nothing.
  if (GetParam() == StoreKind::Server) statements << QStringLiteral("TRUNCATE \"mmpi_audit\"");
  for (const QString& sql : statements) {
    SCOPED_TRACE(sql.toStdString());
    EXPECT_FALSE(refusedBy(sql).isEmpty());
  }
  // An error message alone does not show that nothing changed, so the row itself is read back.
  const QList<Audit::Entry> rows = all();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].detail, QStringLiteral("原样"));
  EXPECT_EQ(rows[0].records, QStringLiteral("1"));
  // A row that cannot be stored is reported, in Chinese, naming the store.
  Db::closeAll();
  if (GetParam() == StoreKind::Files) {
    // SQLite cannot add a CHECK to an existing table, so a trigger that aborts each insert plays
    // the part of the full disk.
    QSqlQuery(store()).exec(QStringLiteral(
        "CREATE TRIGGER \"full\" BEFORE INSERT ON \"mmpi_audit\" BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
  } else {
    // NOT VALID skips the rows already there; without it the ALTER would fail on the row written
    // above. New inserts are still checked, and CHECK (false) turns down every one.
    QSqlQuery(store()).exec(
        QStringLiteral("ALTER TABLE \"mmpi_audit\" ADD CONSTRAINT \"full\" CHECK (false) NOT VALID"));
  }
  QString error;
  EXPECT_FALSE(Audit::record(Audit::Action::Export, {2}, {}, &error));
  EXPECT_TRUE(error.startsWith(QStringLiteral("无法写入"))) << error.toStdString();
  EXPECT_TRUE(error.contains(QStringLiteral("审计记录"))) << error.toStdString();
  // The refused write leaves no partial row behind, and reading still works.
  EXPECT_EQ(all().size(), 1);
}

// Puts four rows around midnight and checks each filter field alone and in combination, by the
// details that come back.
TEST_P(AuditTrail, FiltersByLocalDaysOperatorAndAction) {
  // Times are built in the machine's own zone, so the expected results hold wherever the test
  // runs.
  const auto at = [](int day, int hour, int minute) {
    return QDateTime(QDate(2024, 1, day), QTime(hour, minute), QTimeZone::systemTimeZone());
  };
  addAt(at(10, 9, 0), QStringLiteral("甲"), Audit::Action::Export, QStringLiteral("a"));
  // This row and the next are a minute apart on either side of local midnight. In a UTC+8 zone
  // they are stored as 15:59Z and 16:00Z of the same day, so a filter that compared UTC dates
  // would not tell them apart.
  addAt(at(11, 23, 59), QStringLiteral("乙"), Audit::Action::Delete, QStringLiteral("b"));
  addAt(at(12, 0, 0), QStringLiteral("甲"), Audit::Action::Delete, QStringLiteral("c"));
  addAt(at(13, 12, 0), QStringLiteral("乙"), Audit::Action::Export, QStringLiteral("d"));
  struct Case {
    Audit::Filter filter;
    const char* expected;  // the details, joined by commas
  };
  // The fields are first day, last day, operator and action; an empty one sets no limit, and those
  // given must all hold. Both days count in full: a last day of the 11th still takes in b at
  // 23:59, and the 12th to the 12th gives c, written at 0:00, but not d.
  const Case cases[] = {
      {{}, "a,b,c,d"},
      {{QDate(2024, 1, 11), {}, {}, {}}, "b,c,d"},
      {{{}, QDate(2024, 1, 11), {}, {}}, "a,b"},
      {{QDate(2024, 1, 11), QDate(2024, 1, 12), {}, {}}, "b,c"},
      {{QDate(2024, 1, 12), QDate(2024, 1, 12), {}, {}}, "c"},
      {{{}, {}, QStringLiteral("甲"), {}}, "a,c"},
      {{{}, {}, {}, Audit::Action::Delete}, "b,c"},
      {{QDate(2024, 1, 11), {}, QStringLiteral("乙"), Audit::Action::Export}, "d"},
      {{{}, {}, QStringLiteral("丙"), {}}, ""},
  };
  for (const Case& c : cases) {
    QList<Audit::Entry> rows;
    QString error;
    ASSERT_TRUE(Audit::read(c.filter, &rows, &error)) << error.toStdString();
    EXPECT_EQ(details(rows).join(QLatin1Char(',')), QLatin1String(c.expected))
        << Audit::describe(c.filter).toStdString();
  }
  // Each name comes once although each wrote two rows. The order is that of the code points (乙 is
  // U+4E59, 甲 is U+7532), not that of first appearance.
  EXPECT_EQ(Audit::operatorNames(), (QStringList{QStringLiteral("乙"), QStringLiteral("甲")}));
}

// Exports a row whose operator and detail would both be read as formulas by a spreadsheet, and
// checks the raw bytes of the file.
TEST_P(AuditTrail, CsvIsUtf8WithBomAndFormulaNeutralCells) {
  // The name starts with an equals sign and holds quotes, so it needs the leading apostrophe and
  // the doubling of quotes at once.
  Accounts::setCurrent({QStringLiteral("=HYPERLINK(\"x\")"), Accounts::Role::Administrator});
  ASSERT_TRUE(Audit::record(Audit::Action::Export, {1, 2, 3}, QStringLiteral("-2+3, \"引号\"")));
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("审计.csv"));
  QString error;
  ASSERT_TRUE(Audit::writeCsv(path, all(), &error)) << error.toStdString();
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
  // Skips the three bytes of the mark before decoding. The file ends with a line break, and
  // dropping empty parts keeps that from counting as a third line.
  const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], QStringLiteral("序号,时间,操作员,工作站,操作,记录编号,说明"));
  // The apostrophe stands inside the cell, ahead of the equals sign. The check accepts the cell
  // with or without outer quotes.
  EXPECT_TRUE(lines[1].contains(QStringLiteral(",\"'=HYPERLINK(\"\"x\"\")\",")) ||
              lines[1].contains(QStringLiteral(",'=HYPERLINK(\"\"x\"\"),")))
      << lines[1].toStdString();
  EXPECT_TRUE(lines[1].contains(QStringLiteral(",导出,1-3,")));
  // A leading minus is neutralised like an equals sign. The comma and the quotes force outer
  // quotes, so the line ends in three: two for the doubled inner quote and one that closes the
  // cell.
  EXPECT_TRUE(lines[1].endsWith(QStringLiteral("\"'-2+3, \"\"引号\"\"\""))) << lines[1].toStdString();
}

INSTANTIATE_TEST_SUITE_P(Stores, AuditTrail, ::testing::Values(StoreKind::Files, StoreKind::Server), storeKindName);

// Covers the edges of the range text: no ids give an empty string, two neighbours already make a
// range, and a repeated id does not break a run. 7, 1, 2, 3, 3, 9, 8 sorts to 1, 2, 3, 3, 7, 8, 9
// and gives 1-3,7-9.
TEST(AuditIds, RangesKeepEveryIdInOrder) {
  const std::pair<QList<qint64>, const char*> cases[] = {
      {{}, ""}, {{5}, "5"}, {{2, 1}, "1-2"}, {{1, 3, 5}, "1,3,5"}, {{7, 1, 2, 3, 3, 9, 8}, "1-3,7-9"}};
  for (const auto& [ids, text] : cases) EXPECT_EQ(Audit::idText(ids), QLatin1String(text));
}

namespace {
// Returns 0 when the query fails and also when the table is empty, since max() then yields NULL,
// which converts to 0.
int schemaVersion() {
  QSqlQuery q(store());
  return q.exec(QStringLiteral("SELECT max(\"version\") FROM \"mmpi_schema\"")) && q.next() ? q.value(0).toInt() : 0;
}

// A connection as the cluster's superuser (the server's own account comes in over the socket).
QSqlDatabase superuser(const QString& url) {
  QString name;
  {
    QSqlQuery q(store());
    // The role is looked up because its name depends on the account that set up the cluster; the
    // lowest oid is the earliest one.
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT rolname FROM pg_roles WHERE rolsuper ORDER BY oid LIMIT 1")) && q.next());
    name = q.value(0).toString();
  }
  // The connection is registered under a fixed name. Callers must let their handle and queries go
  // out of scope and then remove it by that name before this function can be used again.
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("audit-superuser"));
  // libpq takes a host that starts with a slash as the folder of the server's Unix socket.
  db.setHostName(TestServer::folder());
  db.setUserName(name);
  db.setDatabaseName(Server::parse(url)->database);
  EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
  return db;
}

// The statements of the help page's set-up for the IT person, for this database and a role of its own.
QStringList helpPageSetup(const QString& database, const QString& ownerRole) {
  // Reads the page from the source tree, so the test runs the very statements that users are told
  // to run, and a mistake in the page fails here.
  QFile page(QDir(qEnvironmentVariable("MMPI_SOURCE_DIR")).filePath(QStringLiteral("help/audit.html")));
  EXPECT_TRUE(page.open(QIODevice::ReadOnly));
  const QString html = QString::fromUtf8(page.readAll());
  // The pattern stops at the first "<", so the block must hold no markup. Entities are not decoded
  // and would reach the server as written.
  const auto m = QRegularExpression(QStringLiteral("<pre id=\"audit-server-setup\">([^<]*)</pre>")).match(html);
  EXPECT_TRUE(m.hasMatch());
  QStringList out;
  // Cuts at every semicolon, also inside quotes or a function body, so the block on the page may
  // hold only simple statements.
  for (QString s : m.captured(1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    s = s.trimmed();
    if (s.isEmpty()) continue;
    // The role is replaced wherever it occurs, the database only in "DATABASE mmpi " with its
    // trailing space, so that other names starting with mmpi stay as they are.
    s.replace(QStringLiteral("mmpi_audit_owner"), ownerRole)
        .replace(QStringLiteral("DATABASE mmpi "), QStringLiteral("DATABASE \"%1\" ").arg(database));
    out << s;
  }
  return out;
}
}  // namespace

// Takes a server database back to version 3, lets ensure() upgrade it, hands the trail to a
// separate role as the help page describes, and checks that the program can then still add and
// read rows, back up and restore, but not remove the protection.
TEST(AuditServer, OlderSchemaIsUpgradedInItsOwnStepAndTheHelpPagesSetUpLeavesOnlyInsertAndSelect) {
  TestStore s(StoreKind::Server);
  // The database as the version before the trail left it.
  ASSERT_EQ(refusedBy(QStringLiteral("DROP TABLE \"mmpi_audit\"")), QString());
  // PostgreSQL will not drop a function that a trigger still uses, so the table and its triggers
  // go first.
  ASSERT_EQ(refusedBy(QStringLiteral("DROP FUNCTION \"mmpi_audit_refuse\"()")), QString());
  ASSERT_EQ(refusedBy(QStringLiteral("UPDATE \"mmpi_schema\" SET \"version\" = 3 WHERE \"version\" > 3")), QString());
  EXPECT_EQ(schemaVersion(), 3);
  Db::closeAll();
  QString error;
  ASSERT_TRUE(DataFolder::ensure(&error)) << error.toStdString();
  EXPECT_EQ(schemaVersion(), ServerSchema::kVersion);
  ASSERT_TRUE(Audit::record(Audit::Action::Backup, {}, QStringLiteral("升级后"), &error)) << error.toStdString();
  // The upgrade has to bring back the refusal along with the table, not just the columns.
  EXPECT_FALSE(refusedBy(QStringLiteral("TRUNCATE \"mmpi_audit\"")).isEmpty());
  // Owned by the program's role: protected against the program, and the window says what is missing.
  EXPECT_TRUE(Audit::protection().contains(QStringLiteral("拆掉保护"))) << Audit::protection().toStdString();

  // Roles belong to the whole cluster, not to one database, so the process id keeps this one apart
  // from a role made by another run.
  const QString owner = QStringLiteral("audit_owner_%1").arg(QCoreApplication::applicationPid());
  {
    // The inner block ends the life of the handle and the query before removeDatabase() below; Qt
    // warns and leaves queries unusable when a connection is removed while still in use.
    QSqlDatabase admin = superuser(s.url());
    QSqlQuery q(admin);
    for (const QString& sql : helpPageSetup(Server::parse(s.url())->database, owner))
      ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("audit-superuser"));
  Db::closeAll();
  // ensure() must also accept a schema whose trail table the program's role no longer owns.
  ASSERT_TRUE(DataFolder::ensure(&error)) << error.toStdString();
  ASSERT_TRUE(Audit::record(Audit::Action::Restore, {4}, QStringLiteral("交给单独的角色后"), &error))
      << error.toStdString();
  // The change of owner keeps the row written before it.
  EXPECT_EQ(details(all()), (QStringList{QStringLiteral("升级后"), QStringLiteral("交给单独的角色后")}));
  EXPECT_TRUE(Audit::protection().contains(QStringLiteral("只能添加和读取"))) << Audit::protection().toStdString();
  // Not even the role itself can take the protection away now.
  for (const QString& sql :
       {QStringLiteral("UPDATE \"mmpi_audit\" SET \"detail\" = ''"), QStringLiteral("DELETE FROM \"mmpi_audit\""),
        QStringLiteral("TRUNCATE \"mmpi_audit\""), QStringLiteral("DROP TABLE \"mmpi_audit\""),
        QStringLiteral("ALTER TABLE \"mmpi_audit\" DISABLE TRIGGER ALL"),
        QStringLiteral("DROP TRIGGER \"mmpi_audit_no_change\" ON \"mmpi_audit\""),
        QStringLiteral("CREATE OR REPLACE FUNCTION \"mmpi_audit_refuse\"() RETURNS trigger "
                       "LANGUAGE plpgsql AS 'BEGIN RETURN OLD; END'"),
        QStringLiteral("DROP SCHEMA public CASCADE")}) {
    // Triggers and functions can be changed only by their owner. A schema's owner, though, may
    // drop tables in it that belong to others, which is why dropping the whole schema is tried as
    // well as dropping the table.
    SCOPED_TRACE(sql.toStdString());
    const QString why = refusedBy(sql);
    EXPECT_FALSE(why.isEmpty());
  }
  EXPECT_EQ(all().size(), 2);
  // Backup and restore go on working with the table in other hands, and the restore leaves it alone.
  QTemporaryDir target;
  QString folder;
  QStringList kept;
  ASSERT_TRUE(BackupRestore::backup(target.path(), &folder, &error)) << error.toStdString();
  // Written after the backup, so the backup does not hold it; it can be the last row below only if
  // the restore left the table alone.
  ASSERT_TRUE(Audit::record(Audit::Action::Export, {5}, QStringLiteral("备份之后"), &error)) << error.toStdString();
  ASSERT_TRUE(BackupRestore::restore(folder, &kept, &error)) << error.toStdString();
  ASSERT_TRUE(DataFolder::ensure(&error)) << error.toStdString();
  EXPECT_EQ(details(all()).last(), QStringLiteral("备份之后"));
  EXPECT_TRUE(Audit::protection().contains(QStringLiteral("只能添加和读取"))) << Audit::protection().toStdString();
  EXPECT_EQ(all().size(), 3);
  // A GRANT by a role without the grant option only warns; the right is still not there.
  QSqlQuery(store()).exec(QStringLiteral("GRANT DELETE ON \"mmpi_audit\" TO CURRENT_USER"));
  // The GRANT's own result says nothing, since a warning still counts as success; only the DELETE
  // shows whether the right was gained.
  EXPECT_FALSE(refusedBy(QStringLiteral("DELETE FROM \"mmpi_audit\"")).isEmpty());
  Db::closeAll();
  {
    // The connection name is free again because the first superuser connection was removed above.
    QSqlDatabase admin = superuser(s.url());
    QSqlQuery q(admin);
    q.exec(QStringLiteral("DROP TABLE \"mmpi_audit\""));
    q.exec(QStringLiteral("DROP FUNCTION \"mmpi_audit_refuse\"()"));
    q.exec(QStringLiteral("ALTER DATABASE %1 OWNER TO mmpi").arg(Db::quoteIdent(Server::parse(s.url())->database)));
    // PostgreSQL refuses to drop a role that still owns anything, so the table, the function and
    // the database are taken from it first.
    q.exec(QStringLiteral("DROP ROLE %1").arg(Db::quoteIdent(owner)));
  }
  QSqlDatabase::removeDatabase(QStringLiteral("audit-superuser"));
}

class AuditRestore : public ::testing::TestWithParam<StoreKind> {
 protected:
  TestStore store_{GetParam()};
};

// Backs up, writes another row, restores, and writes once more; all three rows must be there in
// order, although the backup knows only the first.
TEST_P(AuditRestore, RestoringAnOlderBackupKeepsTheTrailWrittenSince) {
  QString error, folder;
  ASSERT_TRUE(Audit::record(Audit::Action::Export, {1}, QStringLiteral("备份之前")));
  QTemporaryDir target;
  ASSERT_TRUE(BackupRestore::backup(target.path(), &folder, &error)) << error.toStdString();
  ASSERT_TRUE(Audit::record(Audit::Action::Delete, {2}, QStringLiteral("备份之后")));
  QStringList kept;
  QString note;
  ASSERT_TRUE(BackupRestore::restore(folder, &kept, &error, QDateTime::currentDateTime(), nullptr, &note))
      << error.toStdString();
  EXPECT_EQ(note, QString());
  // Writing after the restore checks that numbering goes on above the rows that were kept, as the
  // id comparisons below require.
  ASSERT_TRUE(Audit::record(Audit::Action::Restore, {}, QStringLiteral("恢复之后"), &error)) << error.toStdString();
  const QList<Audit::Entry> rows = all();
  EXPECT_EQ(details(rows),
            (QStringList{QStringLiteral("备份之前"), QStringLiteral("备份之后"), QStringLiteral("恢复之后")}));
  // The rows keep their numbers and times, and the restored trail refuses changes as before.
  if (rows.size() == 3) {
    // The size is tested first because the EXPECT above does not stop the test, and indexing a
    // shorter list would crash it.
    EXPECT_LT(rows[0].id, rows[1].id);
    EXPECT_LT(rows[1].id, rows[2].id);
    // Equal times are allowed: two rows written in quick succession can get the same stamp.
    EXPECT_LE(rows[0].at, rows[1].at);
  }
  EXPECT_FALSE(refusedBy(QStringLiteral("DELETE FROM \"mmpi_audit\"")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Stores, AuditRestore, ::testing::Values(StoreKind::Files, StoreKind::Server), storeKindName);
