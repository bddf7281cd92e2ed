// Reading and writing the agreements table.
#include "core/records/StoredConsent.h"

#include "core/store/Database.h"

#include <QSqlError>
#include <QSqlQuery>

namespace StoredConsent {

QString tableSql() {
  return QStringLiteral(
      "CREATE TABLE IF NOT EXISTS \"mmpi_consent\" (\"ID\" integer PRIMARY KEY, \"agreed_at\" text NOT NULL, "
      "\"notice_version\" integer NOT NULL, \"notice_digest\" text NOT NULL, \"way\" text NOT NULL, "
      "\"guardian_name\" text NOT NULL DEFAULT '', \"guardian_relation\" text NOT NULL DEFAULT '', "
      "\"workstation\" text NOT NULL DEFAULT '')");
}

namespace {
QString timeText(const QDateTime& t) { return t.toUTC().toString(Qt::ISODate); }
// An empty text, never NULL: the columns are NOT NULL.
QString text(const QString& s) { return s.isNull() ? QStringLiteral("") : s; }
}  // namespace

std::optional<Consent::Agreement> load(const QSqlDatabase& db, qint64 id) {
  if (Db::findTable(db, kTable).isEmpty()) return std::nullopt;
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(
      QStringLiteral("SELECT \"agreed_at\", \"notice_version\", \"notice_digest\", \"way\", \"guardian_name\", "
                     "\"guardian_relation\", \"workstation\" FROM \"mmpi_consent\" WHERE \"ID\" = ?"));
  q.addBindValue(id);
  if (!q.exec() || !q.next()) return std::nullopt;
  Consent::Agreement a;
  a.at = QDateTime::fromString(q.value(0).toString(), Qt::ISODate);
  a.at.setTimeSpec(Qt::UTC);
  a.noticeVersion = q.value(1).toInt();
  a.noticeDigest = q.value(2).toString();
  a.way = Consent::wayFromKey(q.value(3).toString()).value_or(Consent::Way::Subject);
  a.guardianName = q.value(4).toString();
  a.guardianRelation = q.value(5).toString();
  a.workstation = q.value(6).toString();
  if (!a.at.isValid()) return std::nullopt;
  return a;
}

bool save(QSqlDatabase& db, qint64 id, const Consent::Agreement& a, QString* error) {
  auto fail = [&](const QSqlQuery& q) {
    if (error) *error = Db::describe(q.lastError());
    return false;
  };
  QSqlQuery q(db);
  if (Db::findTable(db, kTable).isEmpty() && !q.exec(tableSql())) return fail(q);
  // A row left by a deleted record must not block the new one.
  q.prepare(QStringLiteral("DELETE FROM \"mmpi_consent\" WHERE \"ID\" = ?"));
  q.addBindValue(id);
  if (!q.exec()) return fail(q);
  q.prepare(
      QStringLiteral("INSERT INTO \"mmpi_consent\" (\"ID\", \"agreed_at\", \"notice_version\", \"notice_digest\", "
                     "\"way\", \"guardian_name\", \"guardian_relation\", \"workstation\") "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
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
