// Table definitions of the two database files.
#include "core/store/Schema.h"

#include "core/base/FactorOrder.h"
#include "core/base/PersonalFields.h"
#include "core/store/Database.h"
#include "core/store/KFractions.h"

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

QString answersTableSql(const QString& tableName) {
  // Plain SQL that SQLite and PostgreSQL both take.
  return QStringLiteral(
             "CREATE TABLE IF NOT EXISTS %1 (\"ID\" INTEGER PRIMARY KEY, \"answers\" VARCHAR(%2) NOT NULL "
             "CHECK (length(\"answers\") = %2))")
      .arg(Db::quoteIdent(tableName))
      .arg(kAnswerCount);
}

bool upgradeRecordsDb(QSqlDatabase& db, QString* error) {
  if (!Db::findTable(db, kAnswersTable).isEmpty() && !Db::findTable(db, KFractionsFile::kTable).isEmpty()) return true;
  if (!db.transaction()) {
    if (error) *error = QStringLiteral("无法更新数据库结构：%1").arg(db.lastError().text());
    return false;
  }
  if (!execAll(db, {answersTableSql(), KFractionsFile::tableSql()}, error)) {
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
  s << userTableSql(QStringLiteral("user"));
  // Indexes for the searches on a large archive (serial number is the primary key already).
  s << QStringLiteral("CREATE INDEX \"user_name\" ON \"user\" (\"姓名\")")
    << QStringLiteral("CREATE INDEX \"user_sex\" ON \"user\" (\"性别\")")
    << QStringLiteral("CREATE INDEX \"user_age\" ON \"user\" (\"年龄\")")
    << QStringLiteral("CREATE INDEX \"user_date\" ON \"user\" (\"测试日期\")");
  s << answersTableSql() << KFractionsFile::tableSql();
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

bool checkIntact(const QSqlDatabase& db, const QString& fileName, bool records, QString* error) {
  const QString wayOut = QStringLiteral("请用“数据备份”从备份恢复数据。");
  QSqlQuery q(db);
  q.setForwardOnly(true);
  if (!q.exec(QStringLiteral("PRAGMA quick_check"))) {
    if (error) *error = QStringLiteral("数据库文件 %1 已损坏（%2）。").arg(fileName, q.lastError().text()) + wayOut;
    return false;
  }
  QStringList problems;
  while (q.next()) problems << q.value(0).toString();
  if (q.lastError().isValid() || problems != QStringList{QStringLiteral("ok")}) {
    const QString what = q.lastError().isValid() ? q.lastError().text() : problems.mid(0, 3).join(QStringLiteral("；"));
    if (error) *error = QStringLiteral("数据库文件 %1 已损坏（%2）。").arg(fileName, what) + wayOut;
    return false;
  }
  QString why;
  if (!(records ? checkRecordsDb(db, fileName, &why) : checkKeyDb(db, fileName, &why))) {
    if (error) *error = why + wayOut;
    return false;
  }
  return true;
}

}  // namespace Schema
