// K-correction arithmetic in whole thousandths, so that a half is a half and rounds away from zero.
#include "core/scoring/KCorrection.h"

#include "core/store/DataFolder.h"
#include "core/store/Database.h"

namespace KCorrection {

int16_t addedK(int thousandths, int16_t rawK) {
  const long long product = static_cast<long long>(thousandths) * rawK;  // thousandths of a point
  const long long whole = product >= 0 ? (product + 500) / 1000 : -((-product + 500) / 1000);
  return static_cast<int16_t>(std::clamp<long long>(whole, -32768, 32767));
}

Scores corrected(const Scores& raw, const KFractions& fractions) {
  Scores out = raw;
  for (int i = 0; i < 14; ++i) {
    const int t = fractions.thousandths[size_t(i)];
    if (t == 0) continue;
    const int sum = int(raw[size_t(i)]) + addedK(t, raw[2]);
    out[size_t(i)] = static_cast<int16_t>(std::clamp(sum, -32768, 32767));
  }
  return out;
}

bool score(const CurrentTestRecord& test, const KFractions& fractions, Corrected* out, QString* error) {
  Corrected c;
  c.raw = corrected(test.raw, fractions);
  const Scoring::TFault fault =
      Scoring::tScoresFromNorms(Scoring::sexOf(test.sex), c.raw, test.norm_us, test.norm_cn, c.t_us, c.t_cn);
  if (fault) {
    if (error) *error = fault.message();
    return false;
  }
  *out = c;
  return true;
}

KFractions loadFractions() {
  KFractions f;
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  if (db.isValid()) KFractionsFile::read(db, &f);
  return f;
}

}  // namespace KCorrection
