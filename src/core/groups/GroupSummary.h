// The figures of a group report: counts, the mean profile by sex, raised scales, code types, validity.
#pragma once

#include "core/base/FactorOrder.h"
#include "core/groups/Group.h"

#include <QList>
#include <QString>
#include <array>
#include <vector>

namespace Groups {

// Mean and standard deviation (n − 1; 0 for fewer than two) of each report column.
struct Profile {
  int n = 0;
  std::array<double, FactorOrder::kDisplay> mean{}, sd{};
};

struct AgeBand {
  QString label;
  int male = 0, female = 0, other = 0;
};

struct Summary {
  int total = 0, male = 0, female = 0, other = 0;  // "other": a sex text other than "男" or "女"
  QList<AgeBand> ageBands;
  Profile usMale, usFemale, cnMale, cnFemale;                       // T-scores of men and of women
  std::array<int, FactorOrder::kDisplay> atLeast60{}, atLeast70{};  // by Chinese T, men and women
  // Two-point code types, most frequent first: the first ten, and all that tie with the tenth.
  QList<std::pair<QString, int>> codeTypes;
  int invalid = 0;
  // The scales' names by display position as a person reads them ("Hs", or "Hs+0.5K" when the T-scores
  // of the scale are the K-corrected ones).
  std::array<QString, FactorOrder::kDisplay> labels{};
};

inline constexpr int kTopCodeTypes = 10;

Summary summarise(const std::vector<Member>& members);

// When more than ten code types are listed because of a tie at the tenth place, the note that says so
// ("第10位并列：……"); "" otherwise.
QString tiedCodeTypesText(const Summary& summary);

// The age bands of the report, youngest first; an age of 0 or none counts as "未填".
QString ageBandOf(double years);

}  // namespace Groups
