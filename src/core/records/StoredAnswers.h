// The answers kept with a stored record, in the table beside `user`.
#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>

namespace StoredAnswers {

// The 399 answer characters of record `id` in the answers table of `table` ("user" → "user_answers",
// another table T → "T_answers"); empty when the database keeps none for it.
QByteArray load(const QSqlDatabase& db, qint64 id, const QString& table = QStringLiteral("user"));
// Writes them for record `id` inside the caller's transaction, creating the answers table if needed.
// Answers that are not 399 characters of '0', '1' and '2' are refused.
bool save(QSqlDatabase& db, qint64 id, const QByteArray& answers, QString* error,
          const QString& table = QStringLiteral("user"));

// The name of the answers table of a records table.
QString tableFor(const QString& table);
// 399 characters, each '0', '1' or '2'.
bool wellFormed(const QByteArray& answers);

}  // namespace StoredAnswers
