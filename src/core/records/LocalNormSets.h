// Local norm sets: the mean and standard deviation of each raw scale by sex in a group of the clinic's
// own population, kept in the records database under a name, and a third T-score from the chosen set.
#pragma once

#include "core/scoring/Scoring.h"

#include <QList>
#include <QString>
#include <optional>

namespace LocalNorms {

struct Set {
  QString name;              // shown as "本地常模：<name>"
  QString definition;        // the group it was computed from
  QString created;           // yyyy-MM-dd
  int male = 0, female = 0;  // records of each sex it was computed from; 0 = no norms for that sex
  Scoring::Norms norms{};    // per factor: m_female, sd_female, m_male, sd_male
};

// Stores a new set in one transaction; a name in use is refused.
bool save(const Set& set, QString* error);
// Every stored set, oldest first.
bool list(QList<Set>* sets, QString* error);
std::optional<Set> find(const QString& name);
// Deletes the set; when it is the chosen one, the choice is cleared.
bool remove(const QString& name, QString* error);

// The set the reports use (a setting); "" = none.
QString chosen();
void choose(const QString& name);

// The third T row of a report: nothing when no set is chosen. Otherwise the T-scores of the chosen set
// for the subject's sex, or the reason there are none (the set was deleted, it has no norms of this
// sex, the sex is neither "男" nor "女").
struct LocalT {
  QString setName;
  std::optional<Scores> t;
  QString missing;
};
std::optional<LocalT> localT(const Scores& raw, const QString& sex);

}  // namespace LocalNorms
