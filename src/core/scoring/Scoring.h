// T-scores, norm loading and the validity rule, shared by every road into the report.
#pragma once

#include "core/base/FactorOrder.h"
#include "core/base/TScore.h"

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
