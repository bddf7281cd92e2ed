// How long records are kept: the clinic's policy (keep them N years after the test, then delete them
// or keep them pseudonymised), which records are past it, and processing those the administrator
// confirmed, in one transaction with one row of the trail.
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace Retention {

enum class Action {
  Delete,        // the records go, with everything kept with them, as an erasure
  Pseudonymise,  // scores, sex, age band, education and source of the lists, test date and answers stay
};
// "删除", "匿名保存".
QString actionName(Action action);

struct Policy {
  int years = 0;  // 0: no policy, nothing is ever past it
  Action action = Action::Pseudonymise;
  bool on() const { return years >= 1; }
};
// The policy in force, kept in the records store (mmpi_meta, under the names of the settings keys
// RetentionYears and RetentionAction) like the consent notice, so that every seat of a server keeps
// the same records; a store that keeps none yet takes the settings file's. Off unless both make sense.
Policy policy();
// Keeps the policy in the records store with the trail's row, in one transaction; true without a row
// when it is the one in force. False with the reason in Chinese, the old policy kept.
bool setPolicy(const Policy& policy, QString* error = nullptr);
// "测试后保存 5 年，然后删除", or "未设定保存期限".
QString describe(const Policy& policy);

// The last day a record tested on `tested` is kept: the same day `years` later (a test on 29 February
// is kept to 28 February of a common year). It is past the policy from the day after.
QDate lastKeptDay(const QDate& tested, int years);
bool isPast(const QDate& tested, int years, const QDate& today);

// What a pseudonymised record keeps in place of its name: such a record is not listed again.
inline const QString kPseudonym = QStringLiteral("（已匿名）");
// Pseudonymising keeps one age for each age band of the group report: the band's first year (37
// becomes 36, of 36–45), 17 for the band under 18; an age not given stays as it is.

// A record past the policy, as it is shown before it is processed.
struct Due {
  qint64 id = 0;
  QDate tested;
  QString name, sex;
};
// The records past the policy on today's date (Clock::today), the oldest test first; none while no
// policy is set.
// Records without a test date are never past it. With Pseudonymise, a record already pseudonymised
// is not listed. With a limit, the first `limit` of them; *total counts them all. False with a
// Chinese reason.
bool due(const Policy& policy, QList<Due>* records, QString* error, int limit = 0, qint64* total = nullptr);

struct Outcome {
  Action action = Action::Pseudonymise;
  int years = 0;
  QList<qint64> done;         // processed
  QList<qint64> notDue;       // listed, but no longer past the policy (changed or removed meanwhile)
  bool bytesCleared = false;  // the store's files no longer hold what was removed
  bool server = false;        // on a server, whose tables were vacuumed
  QString bytesLeft;          // why the old bytes are still there, when they are
  QStringList backups;        // backups made before (from the trail): they still hold it
};
// Processes those of `ids` that are still past the policy, all in one transaction with one row of the
// trail naming the count and the numbers (no particulars). The caller checks the operator's right.
// False with a Chinese reason, nothing changed.
bool apply(const Policy& policy, const QList<qint64>& ids, Outcome* outcome, QString* error);
// The same for every record past the policy now: what the window and the tool list, confirmed.
bool applyAll(const Policy& policy, Outcome* outcome, QString* error);
// What the operator is told afterwards.
QString message(const Outcome& outcome);

}  // namespace Retention
