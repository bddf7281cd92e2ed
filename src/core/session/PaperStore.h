// The paper sheets entered twice, kept in two tables of our own in testdb.db beside `user`: every
// pass as typed, who typed it and when, the differences and how they were settled, and the record the
// report was saved as.
#pragma once

#include "core/base/PersonalFields.h"
#include "core/session/PaperEntry.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <optional>

namespace PaperStore {

// One sheet's entry as stored.
struct Sheet {
  qint64 id = 0;
  PersonalTexts subject;
  PaperEntry::Stage stage = PaperEntry::Stage::First;
  QByteArray first, second, settled;  // 399 cells each (blank cells not typed yet); settled when done
  int cursor = 0;                     // of the pass being typed
  QString firstBy, secondBy, settledBy;
  QDateTime firstAt, secondAt, settledAt;  // when each pass was closed and the sheet settled
  qint64 record = 0;                       // the serial number in `user` once the report is saved
  QList<PaperEntry::Difference> differences;
};

// Starts a sheet for this subject typed by this clerk; its id, or 0 with a Chinese reason.
qint64 begin(const PersonalTexts& subject, const QString& clerk, QString* error = nullptr);
// Keeps the pass being typed (the first or second, by the sheet's stage) and its cursor.
bool savePass(qint64 id, const PaperEntry::Pass& pass, QString* error = nullptr);
// Closes the pass being typed, which must be complete: the first moves on to the second, the second
// to settling (or straight to done when both agree). The stage it reached, or nothing.
std::optional<PaperEntry::Stage> closePass(qint64 id, const PaperEntry::Pass& pass, const QString& clerk,
                                           QString* error = nullptr);
// Stores every difference with its settled answer and the settled sheet, in one transaction.
bool settle(qint64 id, const QList<PaperEntry::Difference>& settled, const QString& clerk, QString* error = nullptr);
// The entry is given up; its passes stay.
void drop(qint64 id);
// The sheet saved as this row of `user` (by its row key, Cursor::lastInsertId), on the connection db
// is part of.
bool attachRecord(const QSqlDatabase& db, qint64 id, qint64 userRowKey, QString* error = nullptr);

// The operator signed in when accounts are in use; else the clerk named last (setting PaperClerk),
// else the login name.
QString defaultClerk();
void setDefaultClerk(const QString& name);

std::optional<Sheet> read(qint64 id);
// The newest sheet neither settled nor given up.
std::optional<Sheet> unfinished();
// The sheets kept with this record of `user`.
QList<Sheet> forRecord(qint64 record);

}  // namespace PaperStore
