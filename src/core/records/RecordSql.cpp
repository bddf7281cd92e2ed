// RecordQuery and the classified searches turned into prepared SELECTs.
#include "core/records/RecordSql.h"

#include "core/store/DataFolder.h"
#include "core/store/Database.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <cmath>

namespace {
const QString kSelect = QStringLiteral("SELECT * FROM \"user\"");
const QString kOrder = QStringLiteral(" ORDER BY \"ID\"");

bool fail(QString* error, const QString& message) {
  if (error) *error = message;
  return false;
}

// A decimal number as typed ("12", "-3", "4.5", blanks around allowed), bound as a whole number
// when it is one so that the comparison with ID stays on the primary key.
std::optional<QVariant> decimal(const QString& text) {
  static const QRegularExpression re(QStringLiteral("^\\s*[+-]?(\\d+(\\.\\d*)?|\\.\\d+)\\s*$"));
  if (!re.match(text).hasMatch()) return std::nullopt;
  const QString t = text.trimmed();
  bool ok = false;
  const qlonglong whole = t.toLongLong(&ok);
  if (ok) return QVariant(whole);
  const double d = t.toDouble(&ok);
  if (!ok || !std::isfinite(d)) return std::nullopt;
  return QVariant(d);
}

// A null QString binds as NULL, which equals nothing; an empty condition must match the empty text.
QVariant textValue(const QString& s) { return s.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(s); }
}  // namespace

bool buildRecordQuery(const RecordQueryRecord& query, RecordSql::Selection* selection, QString* error) {
  *selection = {};
  if (query.column.isEmpty()) return true;
  static const QStringList kNumeric{QStringLiteral("ID"), QStringLiteral("年龄")};
  static const QStringList kText{QStringLiteral("姓名"), QStringLiteral("性别")};
  static const QStringList kOps{QStringLiteral("="), QStringLiteral("<"), QStringLiteral(">"),
                                QStringLiteral("between")};
  const QString op = query.op.trimmed();
  if (!kOps.contains(op)) return fail(error, QStringLiteral("查询运算符只能是 =、<、> 或 between。"));

  for (const QString& column : kText) {
    if (column.compare(query.column, Qt::CaseInsensitive) != 0) continue;
    if (op != QLatin1String("=")) return fail(error, QStringLiteral("%1只能按“=”查询。").arg(column));
    *selection = {QStringLiteral("%1 = ?").arg(Db::quoteIdent(column)), {textValue(query.value1)}};
    return true;
  }
  for (const QString& column : kNumeric) {
    if (column.compare(query.column, Qt::CaseInsensitive) != 0) continue;
    const auto v1 = decimal(query.value1);
    if (!v1) return fail(error, QStringLiteral("查询值“%1”不是数字。").arg(query.value1));
    const QString name = Db::quoteIdent(column);
    // Rows come in table order. A range of ages walks the table in that order instead of the age
    // index ("+" keeps the index out), so the first screen is found without sorting the whole range.
    const bool ageRange = column == QStringLiteral("年龄") && op != QLatin1String("=");
    const QString tested = ageRange ? QLatin1Char('+') + name : name;
    if (op == QLatin1String("between")) {
      const auto v2 = decimal(query.value2);
      if (!v2) return fail(error, QStringLiteral("查询值“%1”不是数字。").arg(query.value2));
      *selection = {QStringLiteral("%1 BETWEEN ? AND ?").arg(tested), {*v1, *v2}};
    } else {
      *selection = {QStringLiteral("%1 %2 ?").arg(tested, op), {*v1}};
    }
    return true;
  }
  return fail(error, QStringLiteral("不能按“%1”查询。").arg(query.column));
}

namespace RecordSql {

QString Selection::sql() const {
  return kSelect + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where) + kOrder;
}

Selection allRecords() { return {}; }

bool buildEquals(const QString& column, const QString& value, Selection* selection, QString* error) {
  static const QStringList kColumns{QStringLiteral("姓名"), QStringLiteral("性别"), QStringLiteral("文化"),
                                    QStringLiteral("职业")};
  *selection = {};
  if (!kColumns.contains(column)) return fail(error, QStringLiteral("不能按“%1”查询。").arg(column));
  if (value.isEmpty()) return true;
  *selection = {QStringLiteral("%1 = ?").arg(Db::quoteIdent(column)), {textValue(value)}};
  return true;
}

std::optional<QDate> queryDate(const QString& year, const QString& month, const QString& day) {
  static const QRegularExpression re(QStringLiteral("^\\s*\\d{1,4}\\s*$"));
  for (const QString* s : {&year, &month, &day})
    if (!re.match(*s).hasMatch()) return std::nullopt;
  const QDate date(year.trimmed().toInt(), month.trimmed().toInt(), day.trimmed().toInt());
  if (!date.isValid()) return std::nullopt;
  return date;
}

Selection buildDate(const QDate& date) {
  return {QStringLiteral("\"测试日期\" = ?"), {date.toString(QStringLiteral("yyyy-MM-dd"))}};
}

QStringList yearList(const QDate& today) {
  QStringList years;
  for (int y = 2000; y <= std::max(2000, today.year()); ++y) years << QString::number(y);
  return years;
}

bool ids(const Selection& selection, QList<qint64>* ids, QString* error) {
  ids->clear();
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours, error);
  if (!db.isValid()) return false;
  // A damaged page met here is named with its file.
  const auto why = [&](const QSqlError& e) {
    return Db::isServer(db) ? Db::describe(e) : Db::failureText(db.databaseName(), e);
  };
  QSqlQuery q(db);
  q.setForwardOnly(true);
  const QString where = selection.where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + selection.where;
  if (!q.prepare(QStringLiteral("SELECT \"ID\" FROM \"user\"%1 ORDER BY \"ID\"").arg(where)))
    return fail(error, why(q.lastError()));
  for (const QVariant& v : selection.binds) q.addBindValue(v);
  if (!q.exec()) return fail(error, why(q.lastError()));
  while (q.next()) ids->append(q.value(0).toLongLong());
  if (q.lastError().isValid()) {
    ids->clear();
    return fail(error, why(q.lastError()));
  }
  return true;
}

}  // namespace RecordSql
