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

bool showsCorrected(const KFractions& fractions) { return fractions.normsCorrected && fractions.any(); }

Scoring::TFault shownTScores(Scoring::Sex sex, const Scores& raw, const Scoring::Norms& us, const Scoring::Norms& cn,
                             const KFractions& fractions, Scores& t_us, Scores& t_cn) {
  Scores tu = t_us, tc = t_cn;
  if (const Scoring::TFault fault = Scoring::tScoresFromNorms(sex, raw, us, cn, tu, tc)) return fault;
  if (showsCorrected(fractions) && sex != Scoring::Sex::Other) {
    Scores ku{}, kc{};
    if (const Scoring::TFault fault = Scoring::tScoresFromNorms(sex, corrected(raw, fractions), us, cn, ku, kc))
      return fault;
    for (size_t f = 0; f < tu.size(); ++f)
      if (fractions.thousandths[f] != 0) tu[f] = ku[f], tc[f] = kc[f];
  }
  t_us = tu;
  t_cn = tc;
  return {};
}

QString fractionText(int thousandths) {
  QString text = QString::number(thousandths / 1000) + QLatin1Char('.') +
                 QStringLiteral("%1").arg(thousandths % 1000, 3, 10, QLatin1Char('0'));
  while (text.endsWith(QLatin1Char('0'))) text.chop(1);
  if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  return text;
}

QString labelSuffix(int p, bool female, const KFractions& fractions) {
  if (!showsCorrected(fractions) || p < 0 || p >= FactorOrder::kDisplay) return {};
  const int t = fractions.thousandths[size_t(FactorOrder::factorForDisplay(p, female))];
  return t == 0 ? QString() : QStringLiteral("+%1K").arg(fractionText(t));
}

std::array<QString, FactorOrder::kDisplay> profileLabels(bool female, const KFractions& fractions) {
  std::array<QString, FactorOrder::kDisplay> labels;
  for (int p = 0; p < FactorOrder::kDisplay; ++p)
    labels[size_t(p)] = FactorOrder::profileLabel(p) + labelSuffix(p, female, fractions);
  return labels;
}

}  // namespace KCorrection
