// The searches over the stored records as SQL text with bound values, and running them into a model.
#pragma once

#include "core/records/RecordQuery.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

class QSqlQueryModel;

// The SELECT over `user` that a RecordQuery describes, with the values to bind in order. The column
// and the operator come only from fixed lists; the values travel only as bound parameters. An invalid
// RecordQuery (unknown column or operator, a numeric value that is empty or not a decimal number,
// "between" without both values) gives false and a message, and no SQL at all.
bool buildRecordQuery(const RecordQueryRecord& query, QString* sql, QVariantList* binds, QString* error);

namespace RecordSql {

// Every record of `user` in stored order.
QString allRecords();

// The classified query's text searches: `column` (one of 姓名, 性别, 文化, 职业) equal to value as typed;
// an empty value means no condition. False for any other column.
bool buildEquals(const QString& column, const QString& value, QString* sql, QVariantList* binds, QString* error);

// The calendar day that the year, month and day texts name, or nothing for letters or an impossible
// day such as 2003-2-30.
std::optional<QDate> queryDate(const QString& year, const QString& month, const QString& day);
// The records tested on that day (the store keeps 测试日期 as "yyyy-MM-dd").
void buildDate(const QDate& date, QString* sql, QVariantList* binds);

// The year list of the date search: "2000" to the year of today.
QStringList yearList(const QDate& today);

// Runs the SELECT on the records database into the model, which fetches rows as they are shown.
// On failure the model is emptied and *error holds the store's message.
bool run(QSqlQueryModel& model, const QString& sql, const QVariantList& binds, QString* error);

}  // namespace RecordSql
