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

// The values of the row, column by column in the order of `user`: the texts trimmed as saving does
// (the address as it is), the age number, the date, and snapshot_raw under the column names
// snapshot_names. Nothing, with the reason naming the field, when the texts break the personal-data
// rule (PersonalData::fault) or the score columns are unknown.
std::optional<QList<std::pair<QString, QVariant>>> RecordValues(const RecordTexts& texts, const CurrentTestRecord& test,
                                                                QString* error);

// Appends one row on the cursor (open on `user`): the texts trimmed as saving does (the address as it
// is), the age number, the date, and snapshot_raw under the column names snapshot_names; with it, in
// the same transaction, the test's answer sheet when it has one and the subject's agreement when one
// was given. A failure stores nothing and gives the store's or our own reason in *error.
bool SaveRecord(Cursor& user, const RecordTexts& texts, const CurrentTestRecord& test, QString* error = nullptr);

// What the window shows: success, and a failure with its reason.
QString saveSucceededText();
QString saveFailedText(const QString& why);

}  // namespace Report
