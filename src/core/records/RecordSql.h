// The searches over the stored records as SQL text with bound values, and running them into a model.
#pragma once

#include "core/records/RecordQuery.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

namespace RecordSql {

// Which rows of `user` a search finds: a condition (empty for every record) with its values to bind in
// order. The record list pages through it (RecordListModel); export and group analysis run sql().
struct Selection {
  QString where;  // "" or a condition on the columns of `user`, with ? for each value
  QVariantList binds;
  // SELECT * FROM "user" [WHERE ...] ORDER BY "ID": every found record in stored order.
  QString sql() const;
};

// Every record of `user`.
Selection allRecords();

}  // namespace RecordSql

// The rows of `user` that a RecordQuery describes. The column and the operator come only from fixed
// lists; the values travel only as bound parameters. An invalid RecordQuery (unknown column or
// operator, a numeric value that is empty or not a decimal number, "between" without both values)
// gives false and a message, and no SQL at all.
bool buildRecordQuery(const RecordQueryRecord& query, RecordSql::Selection* selection, QString* error);

namespace RecordSql {

// The classified query's text searches: `column` (one of 姓名, 性别, 文化, 职业) equal to value as typed;
// an empty value means no condition. False for any other column.
bool buildEquals(const QString& column, const QString& value, Selection* selection, QString* error);

// The calendar day that the year, month and day texts name, or nothing for letters or an impossible
// day such as 2003-2-30.
std::optional<QDate> queryDate(const QString& year, const QString& month, const QString& day);
// The records tested on that day (the store keeps 测试日期 as "yyyy-MM-dd").
Selection buildDate(const QDate& date);

// The year list of the date search: "2000" to the year of today.
QStringList yearList(const QDate& today);

// The serial numbers (ID) of the records the selection finds, in stored order: what the audit trail
// names for an export of them.
bool ids(const Selection& selection, QList<qint64>* ids, QString* error);

}  // namespace RecordSql
