// K-corrected raw scores and their T-scores, beside the uncorrected ones the report is built on.
#pragma once

#include "core/scoring/Scoring.h"
#include "core/session/CurrentTest.h"
#include "core/store/KFractions.h"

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

// Whether the T-scores the program shows are those of the corrected raw scores: the data set's norms
// are meant for them and it gives fractions of K.
bool showsCorrected(const KFractions& fractions);

// The T-scores the program shows, plots, compares, screens and summarises: those of the raw
// scores, with those of the scales that take K taken from their corrected raw scores when
// showsCorrected(). A fault leaves both as they are.
Scoring::TFault shownTScores(Scoring::Sex sex, const Scores& raw, const Scoring::Norms& us, const Scoring::Norms& cn,
                             const KFractions& fractions, Scores& t_us, Scores& t_cn);

// A fraction of K as a person reads it: 500 → "0.5", 1000 → "1", 1250 → "1.25".
QString fractionText(int thousandths);
// What follows the name of the scale at 0-based display position p when its shown T-scores are the
// corrected ones ("+0.5K"); "" otherwise.
QString labelSuffix(int p, bool female, const KFractions& fractions);
// The profile labels of the 13 display positions, each with its suffix ("Hs+0.5K").
std::array<QString, FactorOrder::kDisplay> profileLabels(bool female, const KFractions& fractions);

}  // namespace KCorrection
