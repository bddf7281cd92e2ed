// Reading and writing the corrections table.
#include "core/records/StoredCorrections.h"

#include "core/store/Database.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTimeZone>

namespace StoredCorrections {

QString Change::text() const { return QStringLiteral("%1：“%2” → “%3”").arg(field, from, to); }

QString Entry::changesText() const {
  QStringList parts;
  for (const Change& c : changes) parts << c.text();
  return parts.join(QStringLiteral("；"));
}

QString Entry::fieldsText() const {
  QStringList parts;
  for (const Change& c : changes) parts << c.field;
  return parts.join(QStringLiteral("、"));
}

QString trailDetail(const Entry& entry) {
  return QStringLiteral("更正资料：%1（原值、新值和原因随记录保存）").arg(entry.fieldsText());
}

QString changesJson(const QList<Change>& changes) {
  QJsonArray a;
  for (const Change& c : changes)
    a.append(QJsonObject{
        {QStringLiteral("field"), c.field}, {QStringLiteral("from"), c.from}, {QStringLiteral("to"), c.to}});
  return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

QList<Change> changesFromJson(const QString& json) {
  QList<Change> out;
  const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
  for (const QJsonValue& v : doc.array()) {
    const QJsonObject o = v.toObject();
    out << Change{o.value(QStringLiteral("field")).toString(), o.value(QStringLiteral("from")).toString(),
                  o.value(QStringLiteral("to")).toString()};
  }
  return out;
}

QString tableFor(const QString& table) {
  return table.compare(QLatin1String("user"), Qt::CaseInsensitive) == 0 ? kTable
                                                                        : table + QStringLiteral("_correction");
}

namespace {
// The ID and the columns in stored order, of the table called c.
const QString kColumns = [] {
  QStringList c{QStringLiteral("c.\"ID\"")};
  for (const QString& name : Schema::correctionColumns()) c << QStringLiteral("c.") + Db::quoteIdent(name);
  return c.join(QStringLiteral(", "));
}();

// Rows of kColumns, oldest first within each record.
bool readInto(QSqlQuery& q, QHash<qint64, QList<Entry>>* out, QString* error) {
  if (!q.exec()) {
    if (error) *error = Db::describe(q.lastError());
    return false;
  }
  while (q.next()) {
    Entry e;
    e.at = QDateTime::fromString(q.value(1).toString(), Qt::ISODateWithMs);
    e.at.setTimeZone(QTimeZone::utc());
    e.who = q.value(2).toString();
    e.reason = q.value(3).toString();
    e.changes = changesFromJson(q.value(4).toString());
    (*out)[q.value(0).toLongLong()] << e;
  }
  return true;
}
}  // namespace

bool load(const QSqlDatabase& db, qint64 id, QList<Entry>* out, QString* error, const QString& table) {
  out->clear();
  const QString name = Db::findTable(db, tableFor(table));
  if (name.isEmpty()) return true;
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(
      QStringLiteral("SELECT %1 FROM %2 c WHERE c.\"ID\" = ? ORDER BY c.\"at\"").arg(kColumns, Db::quoteIdent(name)));
  q.addBindValue(id);
  QHash<qint64, QList<Entry>> read;
  if (!readInto(q, &read, error)) {
    if (error) *error = Db::failureText(db, *error);
    return false;
  }
  *out = read.value(id);
  return true;
}

bool loadFor(const QSqlDatabase& db, const QString& table, const QString& key, const QList<qint64>& keys,
             QHash<qint64, QList<Entry>>* out, QString* error) {
  out->clear();
  const QString name = Db::findTable(db, tableFor(table));
  if (name.isEmpty() || keys.isEmpty()) return true;
  QSqlQuery q(db);
  Db::prepareBeside(&q, kColumns, name, table, key, keys, QStringLiteral("c.\"at\""));
  return readInto(q, out, error);
}

bool save(QSqlDatabase& db, qint64 id, const Entry& entry, QString* error, const QString& table) {
  QSqlQuery q(db);
  auto fail = [&] {
    if (error) *error = Db::describe(q.lastError());
    return false;
  };
  QString name = Db::findTable(db, tableFor(table));
  if (name.isEmpty()) {
    name = tableFor(table);
    for (const QString& s : Schema::correctionsTableSql(name))
      if (!q.exec(s)) return fail();
  }
  q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (?, ?, ?, ?, ?)")
                .arg(Db::quoteIdent(name), QString(kColumns).remove(QStringLiteral("c."))));
  q.addBindValue(id);
  q.addBindValue(entry.at.toUTC().toString(Qt::ISODateWithMs));
  q.addBindValue(entry.who.isNull() ? QStringLiteral("") : entry.who);
  q.addBindValue(entry.reason.isNull() ? QStringLiteral("") : entry.reason);
  q.addBindValue(changesJson(entry.changes));
  return q.exec() || fail();
}

}  // namespace StoredCorrections
