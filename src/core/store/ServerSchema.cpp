// Creating and checking the server's tables.
#include "core/store/ServerSchema.h"

#include "core/store/DataSet.h"
#include "core/store/Database.h"
#include "core/store/Schema.h"
#include "core/store/Server.h"

#include <QSqlError>
#include <QSqlQuery>

namespace ServerSchema {
namespace {
// The kinds of the files' columns in the server's words (a file's REAL and DOUBLE are 8-byte).
QString serverKind(const Schema::Column& c) {
  if (c.size > 0) return QStringLiteral("varchar(%1)").arg(c.size);
  if (c.kind == QLatin1String("DOUBLE")) return QStringLiteral("double precision");
  if (c.kind == QLatin1String("SMALLINT")) return QStringLiteral("smallint");
  if (c.kind == QLatin1String("DATE")) return QStringLiteral("date");
  return QStringLiteral("integer");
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
  for (const char* t : {"Tfen", "chTfen"})
    s << QStringLiteral(
             "CREATE TABLE \"%1\" (\"m_female\" double precision, \"sd_female\" double precision, "
             "\"m_male\" double precision, \"sd_male\" double precision)")
             .arg(QLatin1String(t));
  s << userTableSql(QStringLiteral("user")) << QStringLiteral("CREATE INDEX \"user_name\" ON \"user\" (\"姓名\")")
    << QStringLiteral("CREATE INDEX \"user_sex\" ON \"user\" (\"性别\")")
    << QStringLiteral("CREATE INDEX \"user_age\" ON \"user\" (\"年龄\")")
    << QStringLiteral("CREATE INDEX \"user_date\" ON \"user\" (\"测试日期\")");
  s << QStringLiteral("CREATE TABLE \"tab1\" (\"type\" text, \"yes\" integer, \"no\" integer)");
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
  return s;
}

bool fail(QString* error, const QSqlDatabase& db, const QString& why) {
  if (error) *error = QStringLiteral("无法在%1上建立数据表：%2").arg(Db::storeName(db), why);
  return false;
}
}  // namespace

QStringList ourRelations() {
  return {QStringLiteral("mmpi_schema"),   QStringLiteral("mmpi_meta"),    QStringLiteral("mmpi_items"),
          QStringLiteral("mmpi_answers"),  QStringLiteral("Achievement"),  QStringLiteral("Tfen"),
          QStringLiteral("chTfen"),        QStringLiteral("user"),         QStringLiteral("tab1"),
          QStringLiteral("mmpi_sessions"), QStringLiteral("mmpi_session"), QStringLiteral("mmpi_origin")};
}

QString userTableSql(const QString& tableName) {
  QStringList defs;
  for (const Schema::Column& c : Schema::userColumns()) {
    if (c.name == QLatin1String("ID"))
      defs << QStringLiteral("\"ID\" integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
    else
      defs << Db::quoteIdent(c.name) + QLatin1Char(' ') + serverKind(c);
  }
  return QStringLiteral("CREATE TABLE %1 (%2)").arg(Db::quoteIdent(tableName), defs.join(QStringLiteral(", ")));
}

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
    if (what && what->isEmpty()) *what = names.first();
    return State::Foreign;
  }
  QSqlQuery v(db);
  if (!v.exec(QStringLiteral("SELECT max(\"version\") FROM \"mmpi_schema\"")) || !v.next()) {
    if (error) *error = v.lastError().text();
    return State::Unreadable;
  }
  return v.value(0).toInt() > kVersion ? State::Newer : State::Ours;
}

bool prepare(QSqlDatabase& db, const DataSet& set, const QString& datasetName, QString* error) {
  QString what, why;
  State state = inspect(db, &what, &why);
  if (state == State::Empty) {
    if (!db.transaction()) return fail(error, db, Db::failureText(db, db.lastError().text()));
    QSqlQuery q(db);
    // Workstations starting together on a new database: the first sets up, the others wait and then
    // find the tables made.
    if (!q.exec(QStringLiteral("SELECT pg_advisory_xact_lock(399399)"))) {
      db.rollback();
      return fail(error, db, q.lastError().text());
    }
    state = inspect(db, &what, &why);
    if (state == State::Empty) {
      for (const QString& s : createStatements()) {
        if (!q.exec(s)) {
          const QString message = Db::failureText(db, q.lastError().text());
          db.rollback();
          return fail(error, db, message);
        }
      }
      QString err;
      bool ok = DataSetFiles::writeItemsAndNorms(db, set, &err) &&
                Schema::setMeta(db, QStringLiteral("dataset"), datasetName);
      q.prepare(QStringLiteral("INSERT INTO \"tab1\" (\"type\", \"yes\", \"no\") VALUES (?, ?, ?)"));
      for (int i = 0; ok && i < set.key.size(); ++i) {
        q.addBindValue(set.key[i].type);
        q.addBindValue(set.key[i].yes);
        q.addBindValue(set.key[i].no);
        ok = q.exec();
        if (!ok) err = q.lastError().text();
      }
      if (!ok || !db.commit()) {
        if (err.isEmpty()) err = db.lastError().text();
        db.rollback();
        return fail(error, db, Db::failureText(db, err));
      }
      return true;
    }
    db.rollback();
  }
  switch (state) {
    case State::Ours:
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
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(a->host);
    if (a->port) db.setPort(a->port);
    db.setUserName(a->user);
    db.setDatabaseName(a->database);
    QStringList options{QStringLiteral("connect_timeout=10")};
    if (!a->sslmode.isEmpty()) options << QStringLiteral("sslmode=") + a->sslmode;
    if (!a->sslrootcert.isEmpty()) options << QStringLiteral("sslrootcert=") + a->sslrootcert;
    db.setConnectOptions(options.join(QLatin1Char(';')));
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
