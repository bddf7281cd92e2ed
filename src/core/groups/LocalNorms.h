// Local norms computed from a group of the clinic's own population (the stored sets and the third
// T-score are in core/records/LocalNormSets.h).
#pragma once

#include "core/groups/Group.h"
#include "core/records/LocalNormSets.h"

#include <vector>

namespace LocalNorms {

inline constexpr int kMinimumPerSex = 100;

// Mean and standard deviation (n − 1) of each raw scale for each sex that has at least
// kMinimumPerSex records. False with a message when neither sex has enough, or a deviation is 0.
bool compute(const std::vector<Groups::Member>& members, const QString& name, const QString& definition, Set* set,
             QString* error);

}  // namespace LocalNorms
