// Turning a stored `user` row back into the test in hand, for its report.
#pragma once

#include "core/session/CurrentTest.h"

#include <QString>
#include <QVariant>
#include <optional>

class QSqlQuery;
class QSqlRecord;

namespace StoredRecord {

// Reads the row by column position (ID, the nine personal-data columns, the 14 raw scores) into
// test: the texts, age as plain decimal text, the date as "yyyy.MM.dd", raw rounded to whole numbers
// with ties to even. A null or unreadable column reads as "" or 0. test.answers is emptied.
void read(const QSqlRecord& row, CurrentTestRecord& test);
// The same from the row a query stands on, without building a record of it.
void read(const QSqlQuery& row, CurrentTestRecord& test);

// How read() shows one stored value, for readers of plain values: a number column (its number, or
// the stored text when it holds none) as plain decimal text; a date as "yyyy.MM.dd"; a raw score
// rounded to a whole number, ties to even (0 for none or one out of range).
QString shownNumber(std::optional<double> number, const QString& text);
QString shownDate(const QString& stored);
int16_t shownScore(std::optional<double> number);

// The answers and the subject's agreement kept with record `id` (the row's column 0) as test.answers
// and test.consent; none when it was stored without them. For a record's own report; lists of many
// records leave them out.
void loadAnswers(const QVariant& id, CurrentTestRecord& test);

// T-scores again from raw, as for typed-in raw scores (TemplateScoring::rescore): zero T-scores for a
// sex other than "男" or "女"; no unanswered items, unless the record kept its answers, whose
// unanswered items then count as when the test was taken.
bool rescore(CurrentTestRecord& test, QString* error);

}  // namespace StoredRecord
