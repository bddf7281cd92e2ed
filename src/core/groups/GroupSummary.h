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
  QList<std::pair<QString, int>> codeTypes;  // two-point code types, most frequent first, at most ten
  int invalid = 0;
};

Summary summarise(const std::vector<Member>& members);

// The age bands of the report, youngest first; an age of 0 or none counts as "未填".
QString ageBandOf(double years);

}  // namespace Groups
