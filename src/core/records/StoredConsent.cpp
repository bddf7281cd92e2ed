// Reading and writing the agreements table; its name is checked against the store's own tables.
#include "core/records/StoredConsent.h"

#include "core/store/Database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace StoredConsent {

QString tableFor(const QString& table) {
  return table.compare(QLatin1String("user"), Qt::CaseInsensitive) == 0 ? kTable : table + QStringLiteral("_consent");
}

namespace {
// The ID and the columns in stored order, of the table called c.
const QString kColumns = [] {
  QStringList c{QStringLiteral("c.\"ID\"")};
  for (const QString& name : Schema::consentColumns()) c << QStringLiteral("c.") + Db::quoteIdent(name);
  return c.join(QStringLiteral(", "));
}();

QString timeText(const QDateTime& t) { return t.toUTC().toString(Qt::ISODate); }
// An empty text, never NULL: the columns are NOT NULL.
QString text(const QString& s) { return s.isNull() ? QStringLiteral("") : s; }

// A row of kColumns; nothing for one without a readable time.
std::optional<Consent::Agreement> fromRow(const QSqlQuery& q) {
  Consent::Agreement a;
  a.at = QDateTime::fromString(q.value(1).toString(), Qt::ISODate);
  a.at.setTimeSpec(Qt::UTC);
  a.noticeVersion = q.value(2).toInt();
  a.noticeDigest = q.value(3).toString();
  a.way = Consent::wayFromKey(q.value(4).toString()).value_or(Consent::Way::Subject);
  a.guardianName = q.value(5).toString();
  a.guardianRelation = q.value(6).toString();
  a.workstation = q.value(7).toString();
  if (!a.at.isValid()) return std::nullopt;
  return a;
}

bool readInto(QSqlQuery& q, QHash<qint64, Consent::Agreement>* out, QString* error) {
  if (!q.exec()) {
    if (error) *error = Db::describe(q.lastError());
    return false;
  }
  while (q.next())
    if (const std::optional<Consent::Agreement> a = fromRow(q)) out->insert(q.value(0).toLongLong(), *a);
  return true;
}
}  // namespace

std::optional<Consent::Agreement> load(const QSqlDatabase& db, qint64 id, const QString& table) {
  const QString name = Db::findTable(db, tableFor(table));
  if (name.isEmpty()) return std::nullopt;
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(QStringLiteral("SELECT %1 FROM %2 c WHERE c.\"ID\" = ?").arg(kColumns, Db::quoteIdent(name)));
  q.addBindValue(id);
  if (!q.exec() || !q.next()) return std::nullopt;
  return fromRow(q);
}

bool loadFor(const QSqlDatabase& db, const QString& table, const QString& key, const QList<qint64>& keys,
             QHash<qint64, Consent::Agreement>* out, QString* error) {
  out->clear();
  const QString name = Db::findTable(db, tableFor(table));
  if (name.isEmpty() || keys.isEmpty()) return true;
  QSqlQuery q(db);
  Db::prepareBeside(&q, kColumns, name, table, key, keys);
  return readInto(q, out, error);
}

bool loadAll(const QSqlDatabase& db, const QString& table, QHash<qint64, Consent::Agreement>* out, QString* error) {
  out->clear();
  const QString name = Db::findTable(db, tableFor(table));
  if (name.isEmpty()) return true;
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(QStringLiteral("SELECT %1 FROM %2 c").arg(kColumns, Db::quoteIdent(name)));
  return readInto(q, out, error);
}

bool save(QSqlDatabase& db, qint64 id, const Consent::Agreement& a, QString* error, const QString& table) {
  auto fail = [&](const QSqlQuery& q) {
    if (error) *error = Db::describe(q.lastError());
    return false;
  };
  QString name = Db::findTable(db, tableFor(table));
  QSqlQuery q(db);
  if (name.isEmpty()) {
    name = tableFor(table);
    if (!q.exec(tableSql(name))) return fail(q);
  }
  const QString quoted = Db::quoteIdent(name);
  // A row left by a deleted record must not block the new one.
  q.prepare(QStringLiteral("DELETE FROM %1 WHERE \"ID\" = ?").arg(quoted));
  q.addBindValue(id);
  if (!q.exec()) return fail(q);
  q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
                .arg(quoted, QString(kColumns).remove(QStringLiteral("c."))));
  q.addBindValue(id);
  q.addBindValue(timeText(a.at));
  q.addBindValue(a.noticeVersion);
  q.addBindValue(a.noticeDigest);
  q.addBindValue(Consent::wayKey(a.way));
  q.addBindValue(text(a.guardianName));
  q.addBindValue(text(a.guardianRelation));
  q.addBindValue(text(a.workstation));
  return q.exec() || fail(q);
}

}  // namespace StoredConsent
