// K-corrected raw scores and their T-scores, beside the uncorrected ones the report is built on.
#pragma once

#include "core/scoring/Scoring.h"
#include "core/store/KFractions.h"
#include "core/session/CurrentTest.h"

namespace KCorrection {

// The fraction of K a scale takes, rounded to a whole number with halves away from zero.
int16_t addedK(int thousandths, int16_t rawK);

// raw with each factor's fraction of raw K added; factors without a fraction keep their raw score.
Scores corrected(const Scores& raw, const KFractions& fractions);

// The K-corrected scores of one test: raw_k, and both T-scores of raw_k with the norms the test holds
// (the same norm rows by sex as its uncorrected T-scores; zeros for a sex other than "男" or "女").
struct Corrected {
  Scores raw{}, t_us{}, t_cn{};
};
bool score(const CurrentTestRecord& test, const KFractions& fractions, Corrected* out, QString* error = nullptr);

// The fractions of the data folder's records database (none when it has no K-correction).
KFractions loadFractions();

}  // namespace KCorrection
