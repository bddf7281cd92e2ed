// Scoring stored records again on the data set in use, from the answers kept with them. The raw scores
// a record had are kept in the score history, with the data set that gave them where it is known, so
// that its earlier report can still be shown.
#pragma once

#include "core/scoring/ScoringKey.h"
#include "core/session/CurrentTest.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <optional>

namespace Rescore {

// One row for each time a record's raw scores were replaced: the record's ID, the 14 raw scores it had
// (columns named as in `user`), the data-set stamp that gave them (null when unknown: a record saved
// before the history existed), the stamp that gave the new ones, and when (UTC text).
inline const QString kHistoryTable = QStringLiteral("mmpi_score_history");
// CREATE statements of the table and its index; each may run again. Plain SQL but for the row counter.
QStringList historyTableSql(bool server);

// The stamp of the data set in use (a server keeps none: there a digest of its scoring key).
QString currentStamp(const QSqlDatabase& db);

enum class Outcome { Rescored, NoAnswers, Failed };

// Scores records inside a transaction the caller has open on the records store.
class Rescorer {
 public:
  // Loads the scoring key and the stamp of the data set in use and makes the history table if the
  // store has none. False with a Chinese message.
  bool prepare(QSqlDatabase& db, QString* error);
  // Record `id`: its kept answers scored with the key in use, the 14 raw scores of `user` replaced by
  // one plain UPDATE (triggers on `user` see it) and the old ones written to the history. NoAnswers
  // (nothing written) when the record kept no answers its report can read.
  Outcome record(qint64 id, QString* error);
  // The same for a record whose old raw scores (as stored, null kept) and answers are in hand; true
  // when the new scores differ from the old in *changed.
  bool write(qint64 id, const QList<QVariant>& oldRaw, const QByteArray& answers, bool* changed, QString* error);

  const QString& stamp() const { return stamp_; }

 private:
  QSqlDatabase db_;
  ScoringKey key_;
  QString stamp_, when_;
  QSqlQuery lastStamp_, history_, update_;
};

// One record inside the caller's transaction (a corrected record scored again from its answers).
Outcome rescoreRecord(QSqlDatabase& db, qint64 id, QString* error);

// Which records a run takes: by test date, both ends included; none given takes every record.
struct Range {
  std::optional<QDate> from, to;
};
struct Result {
  QList<qint64> rescored;        // scored again (every record in range with answers)
  long long changed = 0;         // of them, how many got other raw scores
  QList<qint64> withoutAnswers;  // in range but kept no answers: not scored again
};
// Every record in range that kept its answers, scored on the data set in use, all in one transaction
// with one audit row (detail begins with `origin`, e.g. "mmpi-tool rescore"): everything or nothing.
// False with a Chinese message that says nothing was changed.
bool run(const Range& range, const QString& origin, Result* result, QString* error);
// What a run did, in Chinese, for the tool and the window: how many were scored again, how many
// changed, and the records without answers by number.
QString summary(const Range& range, const Result& result);

// What the report says about the data set that gave a record's scores: "" when it is the one in use or
// unknown (no history row: saved before the history existed, or never scored again); otherwise one
// line naming the set's stamp.
QString scoredByNote(const QSqlDatabase& db, qint64 id);

// A record's earlier raw scores, newest first.
struct Earlier {
  QDateTime replaced;  // UTC
  QString scoredBy;    // stamp of the set that gave them; empty when unknown
  Scores raw{};
};
QList<Earlier> history(const QSqlDatabase& db, qint64 id, QString* error = nullptr);

}  // namespace Rescore
