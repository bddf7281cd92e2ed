// Table definitions of the two database files.
#include "core/store/Schema.h"

#include "core/base/FactorOrder.h"
#include "core/base/PersonalFields.h"
#include "core/store/Aggregates.h"
#include "core/store/Database.h"
#include "core/store/KFractions.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace Schema {
namespace {
bool execAll(QSqlDatabase& db, const QStringList& statements, QString* error) {
  QSqlQuery q(db);
  for (const QString& s : statements) {
    if (!q.exec(s)) {
      if (error) *error = QStringLiteral("建立数据表失败：%1").arg(Db::describe(q.lastError()));
      return false;
    }
  }
  return true;
}

bool checkTables(const QSqlDatabase& db, const QString& fileName, const QList<std::pair<QString, QStringList>>& tables,
                 QString* error) {
  for (const auto& [table, columns] : tables) {
    if (Db::findTable(db, table).isEmpty()) {
      if (error) *error = QStringLiteral("数据库文件 %1 中缺少数据表 %2。").arg(fileName, table);
      return false;
    }
    const QStringList present = Db::columnNames(db, table);
    for (const QString& c : columns) {
      if (!present.contains(c, Qt::CaseInsensitive)) {
        if (error) *error = QStringLiteral("数据库文件 %1 的数据表 %2 中缺少字段 %3。").arg(fileName, table, c);
        return false;
      }
    }
  }
  return true;
}

const QStringList kNormColumns{QStringLiteral("m_female"), QStringLiteral("sd_female"), QStringLiteral("m_male"),
                               QStringLiteral("sd_male")};
}  // namespace

const QList<Column>& userColumns() {
  static const QList<Column> columns = [] {
    QList<Column> c;
    c.append({QStringLiteral("ID"), QStringLiteral("INTEGER"), 0});
    for (int i : PersonalFields::kUserOrder) {
      const PersonalFields::Field& f = PersonalFields::kFields[i];
      const QString kind = f.kind == PersonalFields::Kind::Text     ? QStringLiteral("VARCHAR(%1)").arg(f.size)
                           : f.kind == PersonalFields::Kind::Number ? QStringLiteral("DOUBLE")
                                                                    : QStringLiteral("DATE");
      c.append({PersonalFields::column(i), kind, f.size});
    }
    for (const QString& s : FactorOrder::typeStrings()) c.append({s, QStringLiteral("SMALLINT"), 0});
    return c;
  }();
  return columns;
}

QStringList userColumnNames() {
  QStringList out;
  for (const Column& c : userColumns()) out << c.name;
  return out;
}

QString userTableSql(const QString& tableName) {
  QStringList defs;
  for (const Column& c : userColumns()) {
    const QString q = Db::quoteIdent(c.name);
    if (c.name == QLatin1String("ID")) {
      defs << q + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
    } else if (c.size > 0) {
      defs << QStringLiteral("%1 %2 CHECK(length(%1) <= %3)").arg(q, c.kind).arg(c.size);
    } else if (c.kind == QLatin1String("DATE")) {
      // A date column: only a text SQLite reads as a calendar date, in the canonical yyyy-MM-dd form.
      defs << QStringLiteral("%1 DATE CHECK(%1 IS NULL OR date(%1) IS %1)").arg(q);
    } else if (c.kind == QLatin1String("SMALLINT")) {
      defs << QStringLiteral("%1 SMALLINT CHECK(%1 IS NULL OR (%1 BETWEEN -32768 AND 32767))").arg(q);
    } else {
      defs << q + QLatin1Char(' ') + c.kind;
    }
  }
  return QStringLiteral("CREATE TABLE %1 (%2)").arg(Db::quoteIdent(tableName), defs.join(QStringLiteral(", ")));
}

QStringList consentColumns() {
  return {QStringLiteral("agreed_at"),  QStringLiteral("notice_version"), QStringLiteral("notice_digest"),
          QStringLiteral("way"),        QStringLiteral("guardian_name"),  QStringLiteral("guardian_relation"),
          QStringLiteral("workstation")};
}

QString consentTableSql(const QString& tableName) {
  // Plain SQL that SQLite and PostgreSQL both take.
  return QStringLiteral(
             "CREATE TABLE IF NOT EXISTS %1 (\"ID\" integer PRIMARY KEY, \"agreed_at\" text NOT NULL, "
             "\"notice_version\" integer NOT NULL, \"notice_digest\" text NOT NULL, \"way\" text NOT NULL, "
             "\"guardian_name\" text NOT NULL DEFAULT '', \"guardian_relation\" text NOT NULL DEFAULT '', "
             "\"workstation\" text NOT NULL DEFAULT '')")
      .arg(Db::quoteIdent(tableName));
}

QStringList correctionColumns() {
  return {QStringLiteral("at"), QStringLiteral("operator"), QStringLiteral("reason"), QStringLiteral("changes")};
}

QStringList correctionsTableSql(const QString& tableName) {
  // Plain SQL that SQLite and PostgreSQL both take.
  return {QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\"ID\" integer NOT NULL, \"at\" text NOT NULL, "
                         "\"operator\" text NOT NULL, \"reason\" text NOT NULL, \"changes\" text NOT NULL)")
              .arg(Db::quoteIdent(tableName)),
          QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (\"ID\")")
              .arg(Db::quoteIdent(tableName + QStringLiteral("_id")), Db::quoteIdent(tableName))};
}

QString answersTableSql(const QString& tableName) {
  // Plain SQL that SQLite and PostgreSQL both take.
  return QStringLiteral(
             "CREATE TABLE IF NOT EXISTS %1 (\"ID\" INTEGER PRIMARY KEY, \"answers\" VARCHAR(%2) NOT NULL "
             "CHECK (length(\"answers\") = %2))")
      .arg(Db::quoteIdent(tableName))
      .arg(kAnswerCount);
}

QStringList localNormTablesSql(bool server) {
  const QString position = server ? QStringLiteral(", %1 bigint GENERATED BY DEFAULT AS IDENTITY UNIQUE")
                                        .arg(Db::quoteIdent(Db::kPositionColumn))
                                  : QString();
  return {QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\"name\" TEXT PRIMARY KEY NOT NULL, \"definition\" TEXT, "
                         "\"created\" TEXT, \"male\" INTEGER, \"female\" INTEGER%2)")
              .arg(Db::quoteIdent(kLocalNormSets), position),
          QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\"name\" TEXT NOT NULL, \"factor\" INTEGER, "
                         "\"m_female\" DOUBLE PRECISION, \"sd_female\" DOUBLE PRECISION, \"m_male\" DOUBLE PRECISION, "
                         "\"sd_male\" DOUBLE PRECISION)")
              .arg(Db::quoteIdent(kLocalNormRows))};
}

QString accountsTableSql() {
  return QStringLiteral(
             "CREATE TABLE IF NOT EXISTS %1 (\"name\" TEXT PRIMARY KEY, \"role\" TEXT NOT NULL, "
             "\"hash\" TEXT NOT NULL, \"disabled\" INTEGER NOT NULL DEFAULT 0, "
             "\"failures\" INTEGER NOT NULL DEFAULT 0, \"failed_at\" TEXT, \"created\" TEXT NOT NULL)")
      .arg(Db::quoteIdent(kAccountsTable));
}

QString loginMissesTableSql() {
  return QStringLiteral(
             "CREATE TABLE IF NOT EXISTS %1 (\"digest\" TEXT PRIMARY KEY, "
             "\"failures\" INTEGER NOT NULL DEFAULT 0, \"failed_at\" TEXT)")
      .arg(Db::quoteIdent(kLoginMissesTable));
}

QString accountsColumns() {
  return QStringLiteral("\"name\", \"role\", \"hash\", \"disabled\", \"failures\", \"failed_at\", \"created\"");
}

QStringList paperTablesSql(bool server) {
  QString subject;
  for (int i = 0; i < PersonalFields::kCount; ++i)
    subject += Db::quoteIdent(QString::fromLatin1(PersonalFields::kFields[i].sessionKey)) + QStringLiteral(" TEXT, ");
  const QString id = server ? QStringLiteral("\"id\" bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
                            : QStringLiteral("\"id\" INTEGER PRIMARY KEY");
  return {QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (").arg(Db::quoteIdent(kPaperSheets)) + id +
              QStringLiteral(", ") + subject +
              QStringLiteral("\"stage\" TEXT NOT NULL, \"cursor\" INTEGER NOT NULL DEFAULT 0, "
                             "\"first\" TEXT NOT NULL, \"first_by\" TEXT, \"first_at\" TEXT, "
                             "\"second\" TEXT NOT NULL, \"second_by\" TEXT, \"second_at\" TEXT, "
                             "\"settled\" TEXT, \"settled_by\" TEXT, \"settled_at\" TEXT, \"record\" INTEGER)"),
          QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\"sheet\" INTEGER NOT NULL REFERENCES %2, "
                         "\"item\" INTEGER NOT NULL, \"first\" TEXT NOT NULL, \"second\" TEXT NOT NULL, "
                         "\"settled\" TEXT NOT NULL, PRIMARY KEY (\"sheet\", \"item\"))")
              .arg(Db::quoteIdent(kPaperDifferences), Db::quoteIdent(kPaperSheets))};
}

QStringList auditTableSql() {
  const QString refuse = QStringLiteral(
      "CREATE TRIGGER IF NOT EXISTS \"mmpi_audit_no_%1\" BEFORE %2 ON \"mmpi_audit\" "
      "BEGIN SELECT RAISE(ABORT, '审计记录只能添加，不能修改或删除。'); END");
  // The time is the store's own, in UTC with milliseconds ("2024-05-01T08:30:00.123Z"), so that the
  // texts sort as the times do.
  return {QStringLiteral("CREATE TABLE IF NOT EXISTS \"mmpi_audit\" (\"id\" INTEGER PRIMARY KEY AUTOINCREMENT, "
                         "\"at\" TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')), "
                         "\"operator\" TEXT NOT NULL, \"by_account\" INTEGER NOT NULL, \"workstation\" TEXT NOT NULL, "
                         "\"action\" TEXT NOT NULL, \"records\" TEXT NOT NULL DEFAULT '', "
                         "\"detail\" TEXT NOT NULL DEFAULT '')"),
          QStringLiteral("CREATE INDEX IF NOT EXISTS \"mmpi_audit_at\" ON \"mmpi_audit\" (\"at\")"),
          refuse.arg(QStringLiteral("update"), QStringLiteral("UPDATE")),
          refuse.arg(QStringLiteral("delete"), QStringLiteral("DELETE"))};
}

namespace {
bool hasAuditTrail(const QSqlDatabase& db) {
  QSqlQuery q(db);
  return q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND name IN "
                               "('mmpi_audit_no_update', 'mmpi_audit_no_delete')")) &&
         q.next() && q.value(0).toInt() == 2;
}
}  // namespace

bool isProgramTable(const QString& name) {
  // The engine matches the names without regard to the case of ASCII letters.
  static const QStringList own{QStringLiteral("Achievement"), QStringLiteral("Tfen"), QStringLiteral("chTfen"),
                               QStringLiteral("tab1"),        kAnswersTable,          KFractionsFile::kTable};
  return name.startsWith(QLatin1String("mmpi_"), Qt::CaseInsensitive) || own.contains(name, Qt::CaseInsensitive);
}

bool upgradeRecordsDb(QSqlDatabase& db, QString* error) {
  const bool aggregates = Aggregates::present(db);
  if (!Db::findTable(db, kAnswersTable).isEmpty() && !Db::findTable(db, KFractionsFile::kTable).isEmpty() &&
      !Db::findTable(db, kAccountsTable).isEmpty() && hasAuditTrail(db) && aggregates)
    return true;
  if (QSqlError why; !Db::begin(db, &why)) {
    if (error) *error = QStringLiteral("无法更新数据库结构：%1").arg(Db::describe(why));
    return false;
  }
  // The statistics' sums are counted from every record here, once, in this transaction.
  if (!execAll(db,
               QStringList{answersTableSql(), KFractionsFile::tableSql(), accountsTableSql()} + auditTableSql() +
                   (aggregates ? QStringList() : Aggregates::createSql(false)),
               error)) {
    db.rollback();
    return false;
  }
  if (!db.commit()) {
    if (error) *error = QStringLiteral("无法更新数据库结构：%1").arg(db.lastError().text());
    db.rollback();
    return false;
  }
  return true;
}

bool createRecordsTables(QSqlDatabase& db, QString* error) {
  QStringList s;
  s << QStringLiteral(
      "CREATE TABLE \"Achievement\" (\"ID\" INTEGER PRIMARY KEY, \"Question\" TEXT, "
      "\"keys\" TEXT NOT NULL DEFAULT '')");
  for (const char* t : {"Tfen", "chTfen"})
    s << QStringLiteral(
             "CREATE TABLE \"%1\" (\"m_female\" REAL, \"sd_female\" REAL, \"m_male\" REAL, "
             "\"sd_male\" REAL)")
             .arg(QLatin1String(t));
  s << userTableSql(QStringLiteral("user")) << Aggregates::createSql(false);
  // Indexes for the searches on a large archive (serial number is the primary key already).
  s << QStringLiteral("CREATE INDEX \"user_name\" ON \"user\" (\"姓名\")")
    << QStringLiteral("CREATE INDEX \"user_sex\" ON \"user\" (\"性别\")")
    << QStringLiteral("CREATE INDEX \"user_age\" ON \"user\" (\"年龄\")")
    << QStringLiteral("CREATE INDEX \"user_date\" ON \"user\" (\"测试日期\")");
  s << answersTableSql() << KFractionsFile::tableSql() << accountsTableSql() << auditTableSql();
  s << QStringLiteral("CREATE TABLE \"mmpi_meta\" (\"key\" TEXT PRIMARY KEY, \"value\" TEXT)");
  s << QStringLiteral("INSERT INTO \"mmpi_meta\" VALUES ('schema_version', '%1')").arg(kVersion);
  return execAll(db, s, error);
}

bool createKeyTables(QSqlDatabase& db, QString* error) {
  return execAll(db,
                 {QStringLiteral("CREATE TABLE \"tab1\" (\"type\" TEXT, \"yes\" INTEGER, \"no\" INTEGER)"),
                  QStringLiteral("CREATE TABLE \"mmpi_meta\" (\"key\" TEXT PRIMARY KEY, \"value\" TEXT)")},
                 error);
}

bool checkRecordsDb(const QSqlDatabase& db, const QString& fileName, QString* error) {
  return checkTables(
      db, fileName,
      {{QStringLiteral("Achievement"), {QStringLiteral("ID"), QStringLiteral("Question"), QStringLiteral("keys")}},
       {QStringLiteral("Tfen"), kNormColumns},
       {QStringLiteral("chTfen"), kNormColumns},
       {QStringLiteral("user"), userColumnNames()}},
      error);
}

bool checkKeyDb(const QSqlDatabase& db, const QString& fileName, QString* error) {
  return checkTables(db, fileName,
                     {{QStringLiteral("tab1"), {QStringLiteral("type"), QStringLiteral("yes"), QStringLiteral("no")}}},
                     error);
}

QString meta(const QSqlDatabase& db, const QString& key) {
  QSqlQuery q(db);
  q.prepare(QStringLiteral("SELECT \"value\" FROM \"mmpi_meta\" WHERE \"key\" = ?"));
  q.addBindValue(key);
  if (q.exec() && q.next()) return q.value(0).toString();
  return {};
}

bool setMeta(QSqlDatabase& db, const QString& key, const QString& value, QString* error) {
  if (Db::findTable(db, QStringLiteral("mmpi_meta")).isEmpty()) {
    if (error)
      *error = QStringLiteral("记录数据库中缺少本程序的标记表 mmpi_meta（数据库文件不是本程序建立的，或已损坏）。");
    return false;
  }
  QSqlQuery q(db);
  q.prepare(
      QStringLiteral("INSERT INTO \"mmpi_meta\" (\"key\", \"value\") VALUES (?, ?) "
                     "ON CONFLICT (\"key\") DO UPDATE SET \"value\" = excluded.\"value\""));
  q.addBindValue(key);
  q.addBindValue(value);
  if (q.exec()) return true;
  if (error) *error = QStringLiteral("无法写入标记表 mmpi_meta：%1").arg(q.lastError().text());
  return false;
}

QString newStamp() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

namespace {
// The program refuses to start on a damaged file: the way out is the tool's.
const QString kWayOut = QStringLiteral("请从备份恢复（mmpi-tool restore 备份文件夹）。");

bool checkTablesOf(const QSqlDatabase& db, const QString& fileName, bool records, QString* error) {
  QString why;
  if (!(records ? checkRecordsDb(db, fileName, &why) : checkKeyDb(db, fileName, &why))) {
    if (error) *error = why + kWayOut;
    return false;
  }
  return true;
}

qint64 pragmaNumber(const QSqlDatabase& db, const char* name, bool* ok) {
  QSqlQuery q(db);
  *ok = q.exec(QStringLiteral("PRAGMA %1").arg(QLatin1String(name))) && q.next();
  return *ok ? q.value(0).toLongLong() : 0;
}
}  // namespace

QString damagedText(const QString& fileName, const QString& what) {
  return QStringLiteral("数据库文件 %1 已损坏（%2）。").arg(fileName, what) + kWayOut;
}

bool checkIntact(const QSqlDatabase& db, const QString& fileName, bool records, QString* error) {
  QSqlQuery q(db);
  q.setForwardOnly(true);
  if (!q.exec(QStringLiteral("PRAGMA quick_check"))) {
    if (error) *error = damagedText(fileName, q.lastError().text());
    return false;
  }
  QStringList problems;
  while (q.next()) problems << q.value(0).toString();
  if (q.lastError().isValid() || problems != QStringList{QStringLiteral("ok")}) {
    const QString what = q.lastError().isValid() ? q.lastError().text() : problems.mid(0, 3).join(QStringLiteral("；"));
    if (error) *error = damagedText(fileName, what);
    return false;
  }
  return checkTablesOf(db, fileName, records, error);
}

bool checkCheap(const QSqlDatabase& db, const QString& fileName, bool records, QString* error) {
  auto damaged = [&](const QString& what) {
    if (error) *error = damagedText(fileName, what);
    return false;
  };
  // The engine has read the header already (a file without its header is no database to it). The file
  // itself is never opened here: closing a second descriptor of it would end the engine's locks.
  const QString path = db.databaseName();
  const qint64 size = QFileInfo(path).size();
  bool ok = false;
  const qint64 pageSize = pragmaNumber(db, "page_size", &ok);
  if (!ok || pageSize < 512 || (pageSize & (pageSize - 1)) != 0) return damaged(QStringLiteral("文件头中的页大小无效"));
  if (size % pageSize != 0)
    return damaged(QStringLiteral("文件长度 %1 字节不是页大小 %2 的整数倍，文件可能被截断").arg(size).arg(pageSize));
  const qint64 pages = pragmaNumber(db, "page_count", &ok);
  if (!ok) return damaged(QStringLiteral("无法读出页数"));
  // While the write-ahead log holds pages not yet copied back, the file may be shorter or longer than
  // the pages the engine counts; without it the two agree exactly.
  const QFileInfo wal(path + QStringLiteral("-wal"));
  if ((!wal.exists() || wal.size() == 0) && pages * pageSize != size)
    return damaged(
        QStringLiteral("文件长度 %1 字节与 %2 页 × %3 字节不符，文件可能被截断").arg(size).arg(pages).arg(pageSize));
  return checkTablesOf(db, fileName, records, error);
}

QString analysisDigest(const QByteArray& analysisFile) {
  return QString::fromLatin1(QCryptographicHash::hash(analysisFile, QCryptographicHash::Sha256).toHex());
}

}  // namespace Schema
