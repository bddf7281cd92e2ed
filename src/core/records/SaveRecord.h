// Saving a report as one row of `user`: the personal data as the report's boxes show them and the 14 raw scores.
#pragma once

#include "core/session/CurrentTest.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

class Cursor;

namespace Report {

// The texts of the report's nine personal-data boxes at the moment of saving.
using RecordTexts = PersonalTexts;

// The number the age text begins with (blanks before it ignored); 0 when it begins with none.
// Nothing when the number is out of range.
std::optional<double> AgeNumber(const QString& text);

// The date column's canonical "yyyy-MM-dd" for a test-date text such as "2003.09.05", "2003.9.5",
// "2003-09-05", "2003/9/5" or "2003年9月5日"; nothing for a text that is no calendar date.
std::optional<QString> StoreDate(const QString& text);

// The values of the row, column by column in the order of `user`: the texts trimmed as saving does
// (the address as it is), the age number, the date, and snapshot_raw under the column names
// snapshot_names. Nothing, with the reason, when the age or the date cannot be stored.
std::optional<QList<std::pair<QString, QVariant>>> RecordValues(const RecordTexts& texts, const CurrentTestRecord& test,
                                                                QString* error);

// Appends one row on the cursor (open on `user`): the texts trimmed as saving does (the address as it
// is), the age number, the date, and snapshot_raw under the column names snapshot_names; with it, in
// the same transaction, the test's answer sheet when it has one. A failure stores nothing and gives
// the store's or our own reason in *error.
bool SaveRecord(Cursor& user, const RecordTexts& texts, const CurrentTestRecord& test, QString* error = nullptr);

// What the window shows.
QString saveSucceededText();
QString saveFailedText();

}  // namespace Report
