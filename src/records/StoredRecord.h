// Turning a stored `user` row back into the test in hand, for its report.
#pragma once

#include "test/CurrentTest.h"

#include <QString>

class QSqlRecord;

namespace StoredRecord {

// Reads the row by column position (ID, the nine personal-data columns, the 14 raw scores) into
// test: the texts, age as plain decimal text, the date as "yyyy.MM.dd", raw rounded to whole numbers
// with ties to even. A null or unreadable column reads as "" or 0.
void read(const QSqlRecord& row, CurrentTestRecord& test);

// T-scores again from raw with the norms of the records database. The report of a stored record is
// judged with no unanswered items, and starts from zero T-scores so that a sex other than "男" or "女"
// shows zeros rather than another subject's scores. False with a Chinese message when the norms
// cannot be read or a T-score cannot be computed.
bool rescore(CurrentTestRecord& test, QString* error);

}  // namespace StoredRecord
