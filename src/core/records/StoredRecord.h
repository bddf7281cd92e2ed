// Turning a stored `user` row back into the test in hand, for its report.
#pragma once

#include "core/session/CurrentTest.h"

#include <QString>

class QSqlQuery;
class QSqlRecord;

namespace StoredRecord {

// Reads the row by column position (ID, the nine personal-data columns, the 14 raw scores) into
// test: the texts, age as plain decimal text, the date as "yyyy.MM.dd", raw rounded to whole numbers
// with ties to even. A null or unreadable column reads as "" or 0.
void read(const QSqlRecord& row, CurrentTestRecord& test);
// The same from the row a query stands on, without building a record of it.
void read(const QSqlQuery& row, CurrentTestRecord& test);

// T-scores again from raw, as for typed-in raw scores (TemplateScoring::rescore): no unanswered items,
// zero T-scores for a sex other than "男" or "女".
bool rescore(CurrentTestRecord& test, QString* error);

}  // namespace StoredRecord
