// Creating and checking the server's tables.
#include "core/store/ServerSchema.h"

#include "core/store/Aggregates.h"
#include "core/store/DataSet.h"
#include "core/store/Database.h"
#include "core/store/Schema.h"
#include "core/store/Server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <iterator>

namespace ServerSchema {
namespace {
// The kinds of the files' columns in the server's words (a file's REAL and DOUBLE are 8-byte).
QString serverKind(const Schema::Column& c) {
  // A size decides before the kind does: a column with size 20 becomes varchar(20), whatever its
  // kind says.
  if (c.size > 0) return QStringLiteral("varchar(%1)").arg(c.size);
  if (c.kind == QLatin1String("DOUBLE")) return QStringLiteral("double precision");
  if (c.kind == QLatin1String("SMALLINT")) return QStringLiteral("smallint");
  if (c.kind == QLatin1String("DATE")) return QStringLiteral("date");
  // The fallback for a column without a size whose kind was not matched above. A new kind of
  // column needs a line of its own before this one, or it is created as integer without any
  // message.
  return QStringLiteral("integer");
}

// The audit trail. Its rows are only ever added: triggers refuse UPDATE, DELETE and TRUNCATE whoever
// runs them, and the role that creates the table gives up those rights on it. Where an administrator
// has handed the table to a role of its own (see the help page), the program's role has only INSERT
// and SELECT and cannot take the triggers away either. Each statement makes only what is missing, so
// that such a database, or a restore of an older backup beside the live trail, passes too.
QStringList auditTrailStatements() {
  // The table has to come first, because the DO block casts 'mmpi_audit' to regclass and that
  // raises an error while no such table exists. The triggers are made inside the block since
  // CREATE TRIGGER has no IF NOT EXISTS.
  return {QStringLiteral("CREATE TABLE IF NOT EXISTS \"mmpi_audit\" (\"id\" bigint GENERATED ALWAYS AS IDENTITY "
                         "PRIMARY KEY, \"at\" timestamptz NOT NULL DEFAULT clock_timestamp(), \"operator\" text NOT "
                         "NULL, \"by_account\" boolean NOT NULL, \"workstation\" text NOT NULL, \"action\" text NOT "
                         "NULL, \"records\" text NOT NULL DEFAULT '', \"detail\" text NOT NULL DEFAULT '')"),
          QStringLiteral(R"sql(DO $do$
BEGIN
  IF to_regclass('mmpi_audit_at') IS NULL THEN
    CREATE INDEX "mmpi_audit_at" ON "mmpi_audit" ("at");
  END IF;
  IF to_regproc('mmpi_audit_refuse') IS NULL THEN
    CREATE FUNCTION "mmpi_audit_refuse"() RETURNS trigger LANGUAGE plpgsql AS $body$
    BEGIN
      RAISE EXCEPTION '审计记录只能添加，不能修改或删除。' USING ERRCODE = 'insufficient_privilege';
    END
    $body$;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_trigger WHERE tgrelid = 'mmpi_audit'::regclass AND tgname = 'mmpi_audit_no_change') THEN
    CREATE TRIGGER "mmpi_audit_no_change" BEFORE UPDATE OR DELETE ON "mmpi_audit"
      FOR EACH ROW EXECUTE FUNCTION "mmpi_audit_refuse"();
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_trigger WHERE tgrelid = 'mmpi_audit'::regclass AND tgname = 'mmpi_audit_no_truncate') THEN
    CREATE TRIGGER "mmpi_audit_no_truncate" BEFORE TRUNCATE ON "mmpi_audit"
      FOR EACH STATEMENT EXECUTE FUNCTION "mmpi_audit_refuse"();
  END IF;
  IF pg_has_role(current_user, (SELECT relowner FROM pg_class WHERE oid = 'mmpi_audit'::regclass), 'USAGE') THEN
    REVOKE UPDATE, DELETE, TRUNCATE ON "mmpi_audit" FROM CURRENT_USER;
  END IF;
END
$do$)sql")};
}

QStringList createStatements() {
  QStringList s;
  s << QStringLiteral(
           "CREATE TABLE \"mmpi_schema\" (\"version\" integer NOT NULL, \"created\" timestamptz NOT NULL DEFAULT "
           "now())")
    << QStringLiteral("INSERT INTO \"mmpi_schema\" (\"version\") VALUES (%1)").arg(kVersion)
    << QStringLiteral("CREATE TABLE \"mmpi_meta\" (\"key\" text PRIMARY KEY, \"value\" text)")
    << QStringLiteral("INSERT INTO \"mmpi_meta\" VALUES ('schema_version', '%1')").arg(Schema::kVersion);
  // The items are shared; each workstation's answers are its own rows, seen through the view
  // Achievement with the columns of the files' table (ID, Question, keys).
  s << QStringLiteral("CREATE TABLE \"mmpi_items\" (\"ID\" integer PRIMARY KEY, \"Question\" text)")
    << QStringLiteral(
           "CREATE TABLE \"mmpi_answers\" (\"workstation\" text NOT NULL, \"ID\" integer NOT NULL "
           "REFERENCES \"mmpi_items\" ON UPDATE CASCADE ON DELETE CASCADE, \"keys\" text NOT NULL, "
           "PRIMARY KEY (\"workstation\", \"ID\"))")
    << QStringLiteral(
           "CREATE VIEW \"Achievement\" AS SELECT i.\"ID\", i.\"Question\", coalesce(a.\"keys\", '')::text AS \"keys\" "
           "FROM \"mmpi_items\" i LEFT JOIN \"mmpi_answers\" a ON a.\"ID\" = i.\"ID\" "
           "AND a.\"workstation\" = current_setting('mmpi.workstation', true)")
    << QStringLiteral(R"sql(CREATE FUNCTION "mmpi_achievement_write"() RETURNS trigger LANGUAGE plpgsql AS $body$
DECLARE
  ws text := current_setting('mmpi.workstation', true);
BEGIN
  IF TG_OP = 'DELETE' THEN
    DELETE FROM "mmpi_items" WHERE "ID" = OLD."ID";
    RETURN OLD;
  END IF;
  IF NEW."keys" IS NULL THEN
    RAISE EXCEPTION 'null value in column "keys" violates not-null constraint' USING ERRCODE = 'not_null_violation';
  END IF;
  IF TG_OP = 'INSERT' THEN
    INSERT INTO "mmpi_items" ("ID", "Question") VALUES (NEW."ID", NEW."Question");
  ELSIF NEW."ID" IS DISTINCT FROM OLD."ID" OR NEW."Question" IS DISTINCT FROM OLD."Question" THEN
    UPDATE "mmpi_items" SET "ID" = NEW."ID", "Question" = NEW."Question" WHERE "ID" = OLD."ID";
  END IF;
  IF NEW."keys" = '' THEN
    DELETE FROM "mmpi_answers" WHERE "workstation" = ws AND "ID" = NEW."ID";
  ELSIF ws IS NULL OR ws = '' THEN
    RAISE EXCEPTION 'no workstation name in this session';
  ELSE
    INSERT INTO "mmpi_answers" VALUES (ws, NEW."ID", NEW."keys")
      ON CONFLICT ("workstation", "ID") DO UPDATE SET "keys" = excluded."keys";
  END IF;
  RETURN NEW;
END
$body$)sql")
    << QStringLiteral(
           "CREATE TRIGGER \"mmpi_achievement_write\" INSTEAD OF INSERT OR UPDATE OR DELETE ON \"Achievement\" "
           "FOR EACH ROW EXECUTE FUNCTION \"mmpi_achievement_write\"()");
  // The norms and the key keep their order in a position column of their own, numbered as the rows
  // are written (the server promises no order of rows otherwise).
  const QString position = QStringLiteral(", %1 bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
                               .arg(Db::quoteIdent(Db::kPositionColumn));
  for (const char* t : {"Tfen", "chTfen"})
    s << QStringLiteral(
             "CREATE TABLE \"%1\" (\"m_female\" double precision, \"sd_female\" double precision, "
             "\"m_male\" double precision, \"sd_male\" double precision%2)")
             .arg(QLatin1String(t), position);
  s << userTableSql(QStringLiteral("user")) << QStringLiteral("CREATE INDEX \"user_name\" ON \"user\" (\"姓名\")")
    << QStringLiteral("CREATE INDEX \"user_sex\" ON \"user\" (\"性别\")")
    << QStringLiteral("CREATE INDEX \"user_age\" ON \"user\" (\"年龄\")")
    << QStringLiteral("CREATE INDEX \"user_date\" ON \"user\" (\"测试日期\")");
  s << Aggregates::createSql(true);
  s << QStringLiteral("CREATE TABLE \"tab1\" (\"type\" text, \"yes\" integer, \"no\" integer%1)").arg(position);
  s << Schema::localNormTablesSql(true);
  s << Schema::accountsTableSql();
  // The test in progress, one row per workstation, seen through the view mmpi_session with the
  // columns of the files' table.
  s << QStringLiteral(
           "CREATE TABLE \"mmpi_sessions\" (\"workstation\" text PRIMARY KEY "
           "DEFAULT current_setting('mmpi.workstation'), \"name\" text, \"sex\" text, \"age\" text, "
           "\"education\" text, \"occupation\" text, \"nation\" text, \"test_date\" text, \"source\" text, "
           "\"address\" text)")
    << QStringLiteral(
           "CREATE VIEW \"mmpi_session\" AS SELECT \"name\", \"sex\", \"age\", \"education\", \"occupation\", "
           "\"nation\", \"test_date\", \"source\", \"address\" FROM \"mmpi_sessions\" "
           "WHERE \"workstation\" = current_setting('mmpi.workstation', true)");
  // Which records of which seat's files a migration copied, so that a second run copies none again.
  s << QStringLiteral(
      "CREATE TABLE \"mmpi_origin\" (\"store\" text NOT NULL, \"source_id\" bigint NOT NULL, "
      "\"ID\" integer NOT NULL REFERENCES \"user\" ON DELETE CASCADE, PRIMARY KEY (\"store\", \"source_id\"))");
  s << auditTrailStatements();
  s << Schema::correctionsTableSql();
  return s;
}

// Returns false in every case, so that callers can write `return fail(...)`. It does not roll
// back: a caller with an open transaction does that first.
bool fail(QString* error, const QSqlDatabase& db, const QString& why) {
  if (error) *error = QStringLiteral("无法在%1上建立数据表：%2").arg(Db::storeName(db), why);
  return false;
}

// The schema version the database says it has; 0 when it cannot be read.
int versionOf(const QSqlDatabase& db, QString* error) {
  QSqlQuery v(db);
  // max() over an empty table still gives one row, holding NULL, so this test passes then and the
  // NULL is caught below. A missing table or a missing right fails here.
  if (!v.exec(QStringLiteral("SELECT max(\"version\") FROM \"mmpi_schema\"")) || !v.next()) {
    if (error) *error = v.lastError().text();
    return 0;
  }
  // toInt turns the NULL into 0, so a table without rows and a failed query both reach the callers
  // as 0. They test for <= 0, and only the message tells the two apart.
  if (v.value(0).isNull() && error) *error = QStringLiteral("数据表 mmpi_schema 中没有版本号。");
  return v.value(0).toInt();
}

// The name is compared with case, as the server keeps quoted names.
bool hasColumn(const QSqlDatabase& db, const QString& table, const QString& column) {
  return Db::columnNames(db, table).contains(column);
}

// Version 2: the norm tables, the scoring key and the local norm sets get their position column,
// numbered in the physical order the rows have now (the order they were read in until then).
bool addPositions(QSqlDatabase& db, QString* error) {
  QSqlQuery q(db);
  const QString pos = Db::quoteIdent(Db::kPositionColumn);
  for (const QString& table :
       {QStringLiteral("Tfen"), QStringLiteral("chTfen"), QStringLiteral("tab1"), Schema::kLocalNormSets}) {
    // A table that is absent or already has the column is passed over; neither counts as a failure
    // of the step.
    if (Db::findTable(db, table).isEmpty() || hasColumn(db, table, Db::kPositionColumn)) continue;
    // pg_get_serial_sequence reads its first argument as an identifier, so the quotes must stay
    // inside the string or "Tfen" would be looked up in lower case. Its second argument is a plain
    // column name, which is why the unquoted kPositionColumn is passed there and the quoted `pos`
    // elsewhere.
    const QString t = Db::quoteIdent(table);
    // The first statement locks the table: nobody writes a row between the numbering and the end.
    const QStringList steps{
        QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 bigint").arg(t, pos),
        QStringLiteral("UPDATE %1 SET %2 = n.\"place\" FROM (SELECT ctid AS \"row\", row_number() OVER "
                       "(ORDER BY ctid) AS \"place\" FROM %1) n WHERE %1.ctid = n.\"row\"")
            .arg(t, pos),
        QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 SET NOT NULL").arg(t, pos),
        QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 ADD GENERATED BY DEFAULT AS IDENTITY").arg(t, pos),
        QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', '%2'), (SELECT coalesce(max(%3), 0) + 1 FROM %1), "
                       "false)")
            .arg(t, Db::kPositionColumn, pos),
        table == Schema::kLocalNormSets ? QStringLiteral("ALTER TABLE %1 ADD UNIQUE (%2)").arg(t, pos)
                                        : QStringLiteral("ALTER TABLE %1 ADD PRIMARY KEY (%2)").arg(t, pos)};
    // The order is fixed: the server accepts an identity only on a column that is already NOT
    // NULL, and that needs the numbers filled in first. The setval makes later rows follow the
    // existing ones: with 5 rows it sets 6, and `false` means 6 itself is handed out next. An
    // empty table starts at 1.
    for (const QString& step : steps)
      if (!q.exec(step)) {
        if (error) *error = q.lastError().text();
        // Steps already run are not undone here. upgrade rolls back the whole transaction, so no
        // table stays half numbered.
        return false;
      }
  }
  return true;
}

// Version 3: the operator accounts.
bool addAccounts(QSqlDatabase& db, QString* error) {
  QSqlQuery q(db);
  // Uses the same text as createStatements, so new and upgraded databases get the same accounts
  // table.
  if (q.exec(Schema::accountsTableSql())) return true;
  if (error) *error = q.lastError().text();
  return false;
}

bool runAll(QSqlDatabase& db, const QStringList& statements, QString* error) {
  QSqlQuery q(db);
  for (const QString& s : statements)
    if (!q.exec(s)) {
      if (error) *error = q.lastError().text();
      return false;
    }
  return true;
}

// Version 4: the audit trail.
bool addAuditTrail(QSqlDatabase& db, QString* error) { return runAll(db, auditTrailStatements(), error); }

// The steps that bring a database of an earlier version up to kVersion, each to its version.
struct Step {
  // The version the database has once `run` has succeeded, not the one it starts from.
  int version;
  // Runs inside upgrade's transaction, so it must not begin, commit or roll back by itself. On
  // failure it returns false with the reason in the string.
  bool (*run)(QSqlDatabase&, QString*);
};
// Version 5: the statistics' sums, counted from every record in the upgrade's transaction.
bool addStatistics(QSqlDatabase& db, QString* error) { return runAll(db, Aggregates::createSql(true), error); }

// Version 6: the records' corrections, kept with the records rather than on the trail.
bool addCorrections(QSqlDatabase& db, QString* error) { return runAll(db, Schema::correctionsTableSql(), error); }

constexpr Step kSteps[] = {
    {2, &addPositions},
    {3, &addAccounts},
    {4, &addAuditTrail},
    {5, &addStatistics},
    {6, &addCorrections},
};
// Raising kVersion without adding its step stops the build here, so the program cannot ask for a
// version it has no way to reach.
static_assert(std::size(kSteps) > 0 && kSteps[std::size(kSteps) - 1].version == kVersion);

// Brings a database of ours of an earlier version up to date in one transaction; workstations
// starting together: the first upgrades, the others wait and then find it done.
bool upgrade(QSqlDatabase& db, QString* error) {
  // The message is made before the rollback, so that an error of the rollback cannot take the
  // place of the real reason. The rollback also ends the advisory lock.
  auto refuse = [&](const QString& why) {
    const QString message = Db::failureText(db, why);
    db.rollback();
    if (error)
      *error = QStringLiteral("%1上的数据表由较早版本的本程序建立，升级未能完成，数据未作任何改动：%2")
                   .arg(Db::storeName(db), message);
    return false;
  };
  if (!db.transaction()) return refuse(db.lastError().text());
  QSqlQuery q(db);
  // The lock lasts until the transaction ends, so no unlock is needed. prepare takes the same
  // number when it creates the tables, which keeps creating and upgrading from running side by
  // side. The number must stay the same in both places.
  if (!q.exec(QStringLiteral("SELECT pg_advisory_xact_lock(399399)"))) return refuse(q.lastError().text());
  QString why;
  // The version is read again under the lock because prepare read it before waiting. If another
  // workstation has upgraded meanwhile, this gives 4, the loop skips every step and the commit
  // merely releases the lock.
  const int from = versionOf(db, &why);
  if (from <= 0) return refuse(why);
  for (const Step& step : kSteps) {
    // From version 2, for example, step 2 is skipped and steps 3 and 4 run.
    if (step.version <= from) continue;
    if (!step.run(db, &why)) return refuse(why);
    // The version row is written in the same transaction as its step, so a recorded version never
    // stands without its tables.
    q.prepare(QStringLiteral("INSERT INTO \"mmpi_schema\" (\"version\") VALUES (?)"));
    q.addBindValue(step.version);
    if (!q.exec()) return refuse(q.lastError().text());
  }
  // PostgreSQL treats CREATE and ALTER as part of the transaction, so other sessions see either
  // the old layout or the complete new one.
  if (!db.commit()) return refuse(db.lastError().text());
  return true;
}
}  // namespace

QStringList ourRelations() {
  return {QStringLiteral("mmpi_schema"),
          QStringLiteral("mmpi_meta"),
          QStringLiteral("mmpi_items"),
          QStringLiteral("mmpi_answers"),
          QStringLiteral("Achievement"),
          QStringLiteral("Tfen"),
          QStringLiteral("chTfen"),
          QStringLiteral("user"),
          QStringLiteral("tab1"),
          Schema::kLocalNormSets,
          Schema::kLocalNormRows,
          QStringLiteral("mmpi_sessions"),
          QStringLiteral("mmpi_session"),
          QStringLiteral("mmpi_origin"),
          Schema::kPaperSheets,
          Schema::kPaperDifferences,
          QStringLiteral("mmpi_origin_paper"),
          Schema::kAccountsTable,
          QStringLiteral("mmpi_audit"),
          Aggregates::kTable,
          Schema::kCorrectionsTable};
}

// Columns come in the order of Schema::userColumns. Only ID departs from serverKind: BY DEFAULT
// lets a copied record bring its own number, but such an insert does not move the sequence on, so
// code that copies numbers has to set the sequence afterwards.
QString userTableSql(const QString& tableName) {
  QStringList defs;
  for (const Schema::Column& c : Schema::userColumns()) {
    if (c.name == QLatin1String("ID"))
      defs << QStringLiteral("\"ID\" integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
    else
      defs << Db::quoteIdent(c.name) + QLatin1Char(' ') + serverKind(c);
  }
  // The quotes are required: `user` is a reserved word in PostgreSQL.
  return QStringLiteral("CREATE TABLE %1 (%2)").arg(Db::quoteIdent(tableName), defs.join(QStringLiteral(", ")));
}

// Only reads. The marker table mmpi_schema decides: nothing at all is Empty, anything without the
// marker is Foreign, and with it the version number decides the rest.
State inspect(const QSqlDatabase& db, QString* what, QString* error) {
  QSqlQuery q(db);
  // Anything a user could have put there counts: tables, views, sequences, types, functions.
  if (!q.exec(QStringLiteral(
          "SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
          "WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'v', 'm', 'p', 'f', 'S') "
          "UNION ALL SELECT p.proname::name FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
          "WHERE n.nspname = current_schema()"))) {
    if (error) *error = q.lastError().text();
    return State::Unreadable;
  }
  QStringList names;
  while (q.next()) names << q.value(0).toString();
  if (names.isEmpty()) return State::Empty;
  if (!names.contains(QStringLiteral("mmpi_schema"))) {
    for (const QString& n : names)
      if (!ourRelations().contains(n)) {
        if (what) *what = n;
        break;
      }
    // Reached with *what still empty when all the names found are ours but the marker is missing,
    // for example a lone Tfen; the message then names that. The test relies on the caller passing
    // an empty string.
    if (what && what->isEmpty()) *what = names.first();
    return State::Foreign;
  }
  const int version = versionOf(db, error);
  if (version <= 0) return State::Unreadable;
  // Ours covers earlier versions as well: 2 and 4 both give Ours, 5 gives Newer. Callers that care
  // compare the version themselves.
  return version > kVersion ? State::Newer : State::Ours;
}

bool setUp(QSqlDatabase& db, const DataSet& set, const QString& datasetName, bool* made, QString* error) {
  *made = false;
  QSqlQuery q(db);
  // Workstations starting together on a new database: the first sets up, the others wait and then
  // find the tables made.
  if (!q.exec(QStringLiteral("SELECT pg_advisory_xact_lock(399399)"))) return fail(error, db, q.lastError().text());
  if (inspect(db) != State::Empty) return true;
  for (const QString& s : createStatements())
    if (!q.exec(s)) return fail(error, db, Db::failureText(db, q.lastError().text()));
  QString err;
  bool ok = DataSetFiles::writeItemsAndNorms(db, set, &err) &&
            Schema::setMeta(db, QStringLiteral("dataset"), datasetName) &&
            (set.analysisFile.isEmpty() || Schema::setMeta(db, kAnalysisDigestKey, analysisDigest(set.analysisFile)));
  q.prepare(QStringLiteral("INSERT INTO \"tab1\" (\"type\", \"yes\", \"no\") VALUES (?, ?, ?)"));
  for (int i = 0; ok && i < set.key.size(); ++i) {
    q.addBindValue(set.key[i].type);
    q.addBindValue(set.key[i].yes);
    q.addBindValue(set.key[i].no);
    ok = q.exec();
    if (!ok) err = q.lastError().text();
  }
  if (!ok) return fail(error, db, Db::failureText(db, err.isEmpty() ? db.lastError().text() : err));
  *made = true;
  return true;
}

bool prepare(QSqlDatabase& db, const DataSet& set, const QString& datasetName, QString* error) {
  QString what, why;
  State state = inspect(db, &what, &why);
  if (state == State::Empty) {
    if (!db.transaction()) return fail(error, db, Db::failureText(db, db.lastError().text()));
    bool made = false;
    if (!setUp(db, set, datasetName, &made, error)) {
      db.rollback();
      return false;
    }
    if (made) {
      if (!db.commit()) {
        const QString message = Db::failureText(db, db.lastError().text());
        db.rollback();
        return fail(error, db, message);
      }
      return true;
    }
    db.rollback();
    state = inspect(db, &what, &why);
  }
  switch (state) {
    case State::Ours:
      if (versionOf(db, nullptr) < kVersion && !upgrade(db, error)) return false;
      break;
    case State::Foreign:
      if (error)
        *error = QStringLiteral(
                     "%1中已有其他数据（数据表 %2），不是本程序的数据库。请指定一个空数据库，"
                     "或本程序建立的数据库。")
                     .arg(Db::storeName(db), what);
      return false;
    case State::Newer:
      if (error) *error = QStringLiteral("%1由更新版本的本程序建立，请先升级本程序。").arg(Db::storeName(db));
      return false;
    default:
      if (error) *error = QStringLiteral("无法读取%1：%2").arg(Db::storeName(db), Db::failureText(db, why));
      return false;
  }
  const QString name = Db::storeName(db);
  return Schema::checkRecordsDb(db, name, error) && Schema::checkKeyDb(db, name, error);
}

bool checkAnalysisTexts(const QSqlDatabase& db, const QString& analysisPath, QString* error) {
  // The name is the one prepare stored under "dataset". Any other name passes without a look at
  // the folder.
  if (Schema::meta(db, QStringLiteral("dataset")) != QLatin1String("licensed")) return true;
  const QString folder = QDir::toNativeSeparators(QFileInfo(analysisPath).absolutePath());
  const QString wayOut = QStringLiteral(
      "请把与服务器上同一套数据的分析文本文件 data 复制到这个文件夹（例如从把数据迁移到服务器的那台工作站），"
      "再启动程序。");
  QFile file(analysisPath);
  // A missing file is refused before the digest is looked up, so this holds even for a server that
  // has none.
  if (!file.exists()) {
    if (error)
      *error =
          QStringLiteral("%1上使用的是授权数据，而数据文件夹 %2 中缺少它的分析文本文件 data，不能以演示文本代替。\n")
              .arg(Db::storeName(db), folder) +
          wayOut;
    return false;
  }
  // A server set up before the digest was kept cannot say which texts are its own.
  const QString digest = Schema::meta(db, kAnalysisDigestKey);
  if (digest.isEmpty()) return true;
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("无法读取数据文件夹 %1 中的分析文本文件 data。").arg(folder);
    return false;
  }
  // The digest covers the whole file, so a single changed byte, even a line ending, counts as
  // another set.
  if (analysisDigest(file.readAll()) != digest) {
    if (error)
      *error = QStringLiteral(
                   "数据文件夹 %1 中的分析文本文件 data 与%2上的授权数据不属于同一套数据，"
                   "用它写出的分析会与分数不符。\n")
                   .arg(folder, Db::storeName(db)) +
               wayOut;
    return false;
  }
  return true;
}

// `report` must not be null: it is written without a test. Nothing on the server is created or
// upgraded, whatever the result.
bool probe(const QString& url, const QString& password, const QString& workstation, QString* report) {
  QString error;
  const auto a = Server::parse(url, &error);
  if (!a) {
    *report = error;
    return false;
  }
  const QString name = QStringLiteral("mmpi-probe");
  bool ok = false;
  {
    // `db` lives in a block of its own because removeDatabase must be called when no QSqlDatabase
    // object uses the connection any more. The fixed name keeps the try apart from the shared
    // connections, but two tries must not overlap.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(a->host);
    // Port 0 means the URL named none; the driver's default then stands.
    if (a->port) db.setPort(a->port);
    db.setUserName(a->user);
    db.setDatabaseName(a->database);
    // The limit of 10 seconds applies here whatever connect_timeout the URL names.
    QStringList options{QStringLiteral("connect_timeout=10")};
    if (!a->sslmode.isEmpty()) options << QStringLiteral("sslmode=") + a->sslmode;
    if (!a->sslrootcert.isEmpty()) options << QStringLiteral("sslrootcert=") + a->sslrootcert;
    db.setConnectOptions(options.join(QLatin1Char(';')));
    // A typed password goes before the one in the URL. With both empty, the client library can
    // still look in its password file.
    db.setPassword(password.isEmpty() ? a->password : password);
    if (!db.open()) {
      *report = QStringLiteral("无法连接数据库服务器 %1：%2").arg(a->display(), db.lastError().text().trimmed());
    } else {
      QString what, why;
      switch (inspect(db, &what, &why)) {
        case State::Empty:
          *report = QStringLiteral("连接成功：数据库服务器 %1 上的数据库是空的，首次使用时将建立本程序的数据表。")
                        .arg(a->display());
          ok = true;
          break;
        case State::Ours:
          *report = QStringLiteral("连接成功：数据库服务器 %1 上是本程序的数据库。").arg(a->display());
          // Only adds a sentence to the report; the upgrade itself happens when prepare runs.
          if (versionOf(db, nullptr) < kVersion)
            *report += QStringLiteral("它由较早版本的本程序建立，首次使用时将自动升级数据表。");
          ok = true;
          break;
        case State::Foreign:
          *report = QStringLiteral("数据库服务器 %1 上的数据库中已有其他数据（数据表 %2），不是本程序的数据库。")
                        .arg(a->display(), what);
          break;
        case State::Newer:
          *report =
              QStringLiteral("数据库服务器 %1 上的数据库由更新版本的本程序建立，请先升级本程序。").arg(a->display());
          break;
        default:
          *report = QStringLiteral("无法读取数据库服务器 %1：%2").arg(a->display(), why);
      }
      if (ok && !workstation.isEmpty()) *report += QStringLiteral("本工作站名称：%1。").arg(workstation);
      db.close();
    }
  }
  QSqlDatabase::removeDatabase(name);
  return ok;
}

}  // namespace ServerSchema
