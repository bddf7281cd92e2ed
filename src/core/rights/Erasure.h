// Erasing a person's records at their request: the records and everything kept with them in one
// transaction, and their bytes from the store's files too, not only from its tables; the trail keeps
// only the record numbers.
#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace Erasure {

struct Result {
  QList<qint64> erased;       // the records erased
  QList<qint64> missing;      // numbers asked for that were no record
  bool bytesCleared = false;  // the store's files no longer hold the erased rows' bytes
  QStringList backups;        // the backups made before the erasure (from the trail): they still hold them
  QString reason;             // why they were erased, as the trail gives it
  bool server = false;        // erased on a server (its tables vacuumed) rather than in the files
  QString bytesLeft;          // why the bytes are still there, when they are
};

inline const QString kAtTheirRequest = QStringLiteral("应受试者要求");
// What goes with an erased record, as the windows, the tool and the message name it.
inline const QString kWithThem = QStringLiteral("答卷、纸质答卷、团体施测资料、知情同意和资料更正");

// Erases these records with their answers, paper passes, sitting places and consent, and the trail's
// row "记录 12、15 已删除（应受试者要求）" (no name, no particulars; `reason` in the brackets), all in
// one transaction. On the files the deleted content is overwritten and the log emptied into the file;
// on a server the tables are vacuumed. The caller checks the operator's right. False with a Chinese
// reason, nothing erased.
bool erase(const QList<qint64>& ids, Result* result, QString* error, const QString& reason = kAtTheirRequest);
// What the operator is told afterwards: what was erased, whether the bytes are gone, which backups
// still hold the records.
QString message(const Result& result);
// "12、15"; past twenty numbers, the first twenty and the count ("1、2、…、20 等 584 条").
QString numbers(const QList<qint64>& ids);

// After a transaction that removed or overwrote records' particulars: their old bytes cleared from the
// store (the log emptied into the file, whose freed space secure_delete has overwritten; the tables
// vacuumed on a server). False when another connection kept the file's log from being emptied, or
// the store failed (*why says which).
bool clearBytes(QSqlDatabase& db, QString* why = nullptr);
// The backups the trail names as made (newest last): they still hold what was erased or overwritten.
QStringList backupsBefore();
// What the operator is told of those backups, newest first.
QString backupsText(const QStringList& backups);

}  // namespace Erasure
