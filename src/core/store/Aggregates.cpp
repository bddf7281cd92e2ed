// One row of sums; the same value rule in the triggers, the filling scan and the repair.
#include "core/store/Aggregates.h"

#include "core/store/Database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace Aggregates {
namespace {

// The triggers of each store, by name.
const QStringList kFileTriggers{QStringLiteral("mmpi_stats_insert"), QStringLiteral("mmpi_stats_delete"),
                                QStringLiteral("mmpi_stats_update")};
const QStringList kServerTriggers{QStringLiteral("mmpi_stats_insert"), QStringLiteral("mmpi_stats_delete"),
                                  QStringLiteral("mmpi_stats_update"), QStringLiteral("mmpi_stats_truncate")};

QString column(int factor, const char* what) {
  return Db::quoteIdent(FactorOrder::typeStrings().at(factor) + QLatin1Char('_') + QLatin1String(what));
}

// Every column of the row in order: records, men, women, then values, sum and squares of each factor.
QStringList columns() {
  QStringList c{QStringLiteral("\"records\""), QStringLiteral("\"men\""), QStringLiteral("\"women\"")};
  for (int k = 0; k < FactorOrder::kFactors; ++k) c << column(k, "n") << column(k, "sum") << column(k, "sq");
  return c;
}

// The factor's value of a row as the statistics count it, or NULL. `ref` names the stored value
// (NEW."L", "L"). A file keeps whole numbers, or fractions where something other than this program
// wrote them; the server's column holds whole numbers only.
QString value(const QString& ref, bool server) {
  if (server) return ref;
  // Ties to even, as Scoring::RoundToInt16: t is the value cut towards zero, f what was cut off.
  const QString t = QStringLiteral("CAST(%1 AS INTEGER)").arg(ref);
  const QString f = QStringLiteral("(%1 - %2)").arg(ref, t);
  const QString rounded = QStringLiteral(
                              "(%1 + CASE WHEN %2 > 0.5 OR (%2 = 0.5 AND %1 % 2 <> 0) THEN 1 "
                              "WHEN %2 < -0.5 OR (%2 = -0.5 AND %1 % 2 <> 0) THEN -1 ELSE 0 END)")
                              .arg(t, f);
  return QStringLiteral(
             "(CASE typeof(%1) WHEN 'integer' THEN CASE WHEN %1 BETWEEN -32768 AND 32767 THEN %1 END "
             "WHEN 'real' THEN CASE WHEN %1 > -32769.0 AND %1 < 32768.0 AND %2 BETWEEN -32768 AND 32767 "
             "THEN %2 END END)")
      .arg(ref, rounded);
}

QString sexCount(const QString& ref, const char* sex, bool server) {
  return server ? QStringLiteral("count(*) FILTER (WHERE %1 = '%2')").arg(ref, QString::fromUtf8(sex))
                : QStringLiteral("(%1 IS '%2')").arg(ref, QString::fromUtf8(sex));
}

// SELECT list of the sums over a set of rows (`user`, or a trigger's transition table on the server).
QString sumsOver(bool server) {
  const QString sex = Db::quoteIdent(QStringLiteral("性别"));
  QStringList parts{
      QStringLiteral("count(*)"),
      server ? sexCount(sex, "男", true) : QStringLiteral("coalesce(sum(%1), 0)").arg(sexCount(sex, "男", false)),
      server ? sexCount(sex, "女", true) : QStringLiteral("coalesce(sum(%1), 0)").arg(sexCount(sex, "女", false))};
  for (const QString& f : FactorOrder::typeStrings()) {
    const QString v = value(Db::quoteIdent(f), server);
    const QString square = server ? QStringLiteral("%1::bigint * %1").arg(v) : QStringLiteral("%1 * %1").arg(v);
    parts << QStringLiteral("count(%1)").arg(v) << QStringLiteral("coalesce(sum(%1), 0)").arg(v)
          << QStringLiteral("coalesce(sum(%1), 0)").arg(square);
  }
  return parts.join(QStringLiteral(", "));
}

// A file's trigger body: the row changed by one record, added (sign +) or taken away (-).
QString fileChange(const QString& row, const QChar sign) {
  const QString sex = row + QStringLiteral(".\"性别\"");
  QStringList set{QStringLiteral("\"records\" = \"records\" %1 1").arg(sign),
                  QStringLiteral("\"men\" = \"men\" %1 %2").arg(sign).arg(sexCount(sex, "男", false)),
                  QStringLiteral("\"women\" = \"women\" %1 %2").arg(sign).arg(sexCount(sex, "女", false))};
  for (int k = 0; k < FactorOrder::kFactors; ++k) {
    const QString v = value(row + QLatin1Char('.') + Db::quoteIdent(FactorOrder::typeStrings().at(k)), false);
    set << QStringLiteral("%1 = %1 %2 (%3 IS NOT NULL)").arg(column(k, "n")).arg(sign).arg(v)
        << QStringLiteral("%1 = %1 %2 coalesce(%3, 0)").arg(column(k, "sum")).arg(sign).arg(v)
        << QStringLiteral("%1 = %1 %2 coalesce(%3 * %3, 0)").arg(column(k, "sq")).arg(sign).arg(v);
  }
  return QStringLiteral("UPDATE \"mmpi_stats\" SET ") + set.join(QStringLiteral(", ")) + QStringLiteral(";");
}

// The server's: the row changed by the sums over a transition table.
QString serverChange(const QString& rows, const QChar sign) {
  const QStringList c = columns();
  QStringList set, named;
  for (int i = 0; i < c.size(); ++i) {
    set << QStringLiteral("%1 = s.%1 %2 d.\"c%3\"").arg(c[i]).arg(sign).arg(i);
    named << QStringLiteral("\"c%1\"").arg(i);
  }
  return QStringLiteral("UPDATE \"mmpi_stats\" s SET %1 FROM (SELECT %2 FROM %3) AS d(%4);")
      .arg(set.join(QStringLiteral(", ")), sumsOver(true), rows, named.join(QStringLiteral(", ")));
}

bool failed(const QSqlQuery& q, QString* error) {
  if (error) *error = Db::describe(q.lastError());
  return false;
}
}  // namespace

QStringList createSql(bool server) {
  QStringList defs{QStringLiteral("\"one\" integer PRIMARY KEY CHECK (\"one\" = 1)")};
  for (const QString& c : columns()) defs << c + QStringLiteral(" bigint NOT NULL");
  const QString user = Db::quoteIdent(QStringLiteral("user"));
  QStringList s;
  // On the server no seat writes a record from here to the commit, so that none is counted twice or
  // missed; a file has one writer at a time anyway.
  if (server) s << QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(user);
  s << QStringLiteral("CREATE TABLE IF NOT EXISTS \"mmpi_stats\" (%1)").arg(defs.join(QStringLiteral(", ")))
    << QStringLiteral("DELETE FROM \"mmpi_stats\"")
    << QStringLiteral("INSERT INTO \"mmpi_stats\" SELECT 1, %1 FROM %2").arg(sumsOver(server), user);
  if (!server) {
    QStringList watched{Db::quoteIdent(QStringLiteral("性别"))};
    for (const QString& f : FactorOrder::typeStrings()) watched << Db::quoteIdent(f);
    for (const QString& t : kFileTriggers) s << QStringLiteral("DROP TRIGGER IF EXISTS \"%1\"").arg(t);
    s << QStringLiteral("CREATE TRIGGER \"mmpi_stats_insert\" AFTER INSERT ON %1 BEGIN %2 END")
             .arg(user, fileChange(QStringLiteral("NEW"), QLatin1Char('+')))
      << QStringLiteral("CREATE TRIGGER \"mmpi_stats_delete\" AFTER DELETE ON %1 BEGIN %2 END")
             .arg(user, fileChange(QStringLiteral("OLD"), QLatin1Char('-')))
      << QStringLiteral("CREATE TRIGGER \"mmpi_stats_update\" AFTER UPDATE OF %1 ON %2 BEGIN %3 %4 END")
             .arg(watched.join(QStringLiteral(", ")), user, fileChange(QStringLiteral("OLD"), QLatin1Char('-')),
                  fileChange(QStringLiteral("NEW"), QLatin1Char('+')));
    return s;
  }
  s << QStringLiteral(
           "CREATE OR REPLACE FUNCTION \"mmpi_stats_change\"() RETURNS trigger LANGUAGE plpgsql AS $body$\n"
           "BEGIN\n"
           "  IF TG_OP IN ('DELETE', 'UPDATE') THEN %1 END IF;\n"
           "  IF TG_OP IN ('INSERT', 'UPDATE') THEN %2 END IF;\n"
           "  RETURN NULL;\n"
           "END\n$body$")
           .arg(serverChange(QStringLiteral("\"old_rows\""), QLatin1Char('-')),
                serverChange(QStringLiteral("\"new_rows\""), QLatin1Char('+')));
  QStringList zero;
  for (const QString& c : columns()) zero << c + QStringLiteral(" = 0");
  s << QStringLiteral(
           "CREATE OR REPLACE FUNCTION \"mmpi_stats_truncated\"() RETURNS trigger LANGUAGE plpgsql AS $body$\n"
           "BEGIN UPDATE \"mmpi_stats\" SET %1; RETURN NULL; END\n$body$")
           .arg(zero.join(QStringLiteral(", ")));
  const QString change = QStringLiteral("FOR EACH STATEMENT EXECUTE FUNCTION \"mmpi_stats_change\"()");
  s << QStringLiteral(
           "CREATE OR REPLACE TRIGGER \"mmpi_stats_insert\" AFTER INSERT ON %1 REFERENCING NEW TABLE AS "
           "\"new_rows\" %2")
           .arg(user, change)
    << QStringLiteral(
           "CREATE OR REPLACE TRIGGER \"mmpi_stats_delete\" AFTER DELETE ON %1 REFERENCING OLD TABLE AS "
           "\"old_rows\" %2")
           .arg(user, change)
    << QStringLiteral(
           "CREATE OR REPLACE TRIGGER \"mmpi_stats_update\" AFTER UPDATE ON %1 REFERENCING OLD TABLE AS "
           "\"old_rows\" NEW TABLE AS \"new_rows\" %2")
           .arg(user, change)
    << QStringLiteral(
           "CREATE OR REPLACE TRIGGER \"mmpi_stats_truncate\" AFTER TRUNCATE ON %1 FOR EACH STATEMENT "
           "EXECUTE FUNCTION \"mmpi_stats_truncated\"()")
           .arg(user);
  return s;
}

bool present(const QSqlDatabase& db) {
  QSqlQuery q(db);
  const bool server = Db::isServer(db);
  const QStringList& names = server ? kServerTriggers : kFileTriggers;
  if (server) {
    q.prepare(QStringLiteral(
        "SELECT count(*) FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid JOIN pg_namespace n ON "
        "n.oid = c.relnamespace WHERE n.nspname = current_schema() AND c.relname = 'user' AND NOT t.tgisinternal "
        "AND t.tgname = ANY (string_to_array(?, ','))"));
    q.addBindValue(names.join(QLatin1Char(',')));
  } else {
    // The triggers must belong to `user`: a table of that name made anew has none.
    q.prepare(
        QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'user' COLLATE NOCASE "
                       "AND name IN (?, ?, ?)"));
    for (const QString& n : names) q.addBindValue(n);
  }
  return q.exec() && q.next() && q.value(0).toInt() == names.size() && !Db::findTable(db, kTable).isEmpty();
}

namespace {
bool readRow(QSqlQuery& q, Sums* sums, QString* error) {
  if (!q.next()) {
    if (error) *error = q.lastError().isValid() ? Db::describe(q.lastError()) : QStringLiteral("统计汇总表中没有数据");
    return false;
  }
  int i = 0;
  auto next = [&] { return q.value(i++).toLongLong(); };
  sums->records = next();
  sums->men = next();
  sums->women = next();
  for (int k = 0; k < FactorOrder::kFactors; ++k) {
    sums->values[k] = next();
    sums->sum[k] = next();
    sums->squares[k] = next();
  }
  return true;
}
}  // namespace

bool read(const QSqlDatabase& db, Sums* sums, QString* error) {
  *sums = Sums();
  QSqlQuery q(db);
  q.setForwardOnly(true);
  if (!q.exec(QStringLiteral("SELECT %1 FROM \"mmpi_stats\"").arg(columns().join(QStringLiteral(", ")))))
    return failed(q, error);
  return readRow(q, sums, error);
}

bool scan(const QSqlDatabase& db, Sums* sums, QString* error) {
  *sums = Sums();
  QSqlQuery q(db);
  q.setForwardOnly(true);
  const QString user = Db::findTable(db, QStringLiteral("user"));
  if (user.isEmpty()) {
    if (error) *error = QStringLiteral("缺少数据表 user");
    return false;
  }
  if (!q.exec(QStringLiteral("SELECT %1 FROM %2").arg(sumsOver(Db::isServer(db)), Db::quoteIdent(user))))
    return failed(q, error);
  return readRow(q, sums, error);
}

bool write(QSqlDatabase& db, const Sums& sums, QString* error) {
  QStringList set;
  QVariantList values{sums.records, sums.men, sums.women};
  for (int k = 0; k < FactorOrder::kFactors; ++k) values << sums.values[k] << sums.sum[k] << sums.squares[k];
  for (const QString& c : columns()) set << c + QStringLiteral(" = ?");
  QSqlQuery q(db);
  q.prepare(QStringLiteral("UPDATE \"mmpi_stats\" SET %1").arg(set.join(QStringLiteral(", "))));
  for (const QVariant& v : values) q.addBindValue(v);
  if (!q.exec()) return failed(q, error);
  if (q.numRowsAffected() == 1) return true;
  // The row itself was gone.
  q.prepare(
      QStringLiteral("INSERT INTO \"mmpi_stats\" VALUES (1%1)").arg(QStringLiteral(", ?").repeated(values.size())));
  for (const QVariant& v : values) q.addBindValue(v);
  return q.exec() || failed(q, error);
}

}  // namespace Aggregates
