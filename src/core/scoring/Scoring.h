// T-scores, norm loading and the validity rule, shared by every road into the report.
#pragma once

#include "core/base/FactorOrder.h"

#include "core/session/CurrentTest.h"

#include <QString>
#include <array>
#include <optional>

class Cursor;

namespace Scoring {

using Norms = std::array<NormRow, FactorOrder::kFactors>;

enum class Sex : uint8_t { Other, Male, Female };
// Exactly "男" or "女"; every other text is Other.
Sex sexOf(const QString& sex);

// ((raw − mean) × 10) ÷ sd + 50, each step in double precision, the result rounded to single.
inline float TScore(int16_t raw, float mean, float sd) {
  double d = static_cast<double>(static_cast<float>(raw)) - static_cast<double>(mean);
  d = d * 10.0;
  d = d / static_cast<double>(sd);
  d = d + 50.0;
  return static_cast<float>(d);
}

// Nearest whole number with ties to even, or nothing when it does not fit 16 bits (or is not finite).
inline std::optional<int16_t> RoundToInt16(double value) {
  // Also false for NaN. Values in this range round into [-32768, 32767] or to the bound just outside.
  if (!(value > -32769.0 && value < 32768.0)) return std::nullopt;
  // Adding and taking away 1.5 × 2^52 leaves the nearest whole number, ties to even, in the default
  // rounding mode (and is much cheaper than nearbyint).
  constexpr double kMagic = 6755399441055744.0;
  const double r = (value + kMagic) - kMagic;
  if (r < -32768.0 || r > 32767.0) return std::nullopt;
  return static_cast<int16_t>(r);
}

// Takes norm_us[k] and norm_cn[k] (0-based k) from the rows the cursors stand on, then advances each
// cursor to the next row or, past the last row, back to the last row.
void LoadNorms(int k, Cursor& tfen, Cursor& chtfen, CurrentTestRecord& test);

// Why T-scores could not be computed.
struct TFault {
  enum Kind { None, ZeroSdUs, ZeroSdCn, OutOfRange } kind = None;
  int factor = 0;  // 0-based position
  explicit operator bool() const { return kind != None; }
  QString message() const;
};

// Both T-scores of one factor (0-based position `factor`) for a sex that is Male or Female.
TFault tScorePair(Sex sex, int factor, int16_t raw, const NormRow& us, const NormRow& cn, int16_t& t_us, int16_t& t_cn);

// The arithmetic of ComputeTScores on plain values: t_us and t_cn for positions 1 to 14 with the norm
// columns of this sex. Other leaves both arrays as they are; so does a fault.
TFault tScoresFromNorms(Sex sex, const Scores& raw, const Norms& us, const Norms& cn, Scores& t_us, Scores& t_cn);

// t_us and t_cn from raw and the norm rows by sex; any sex other than "男"/"女" leaves both as they are.
// False with a Chinese message when a standard deviation is 0 or a T-score does not fit 16 bits; the
// T-scores are then left unchanged.
bool ComputeTScores(CurrentTestRecord& test, QString* error = nullptr);

bool IsValidProtocol(const Scores& raw, const Scores& t_cn, int16_t unanswered);

// Opens fresh norm cursors on the records database and loads all 14 rows (template scoring and
// stored records). False with a Chinese message when a table is missing or holds fewer than 14 rows.
bool LoadAllNorms(CurrentTestRecord& test, QString* error);

}  // namespace Scoring
