// T-score arithmetic and norm loading.
#include "scoring/Scoring.h"

#include "store/Cursor.h"
#include "store/DataFolder.h"

#include <cmath>

namespace Scoring {

Sex sexOf(const QString& sex) {
  if (sex == QStringLiteral("女")) return Sex::Female;
  if (sex == QStringLiteral("男")) return Sex::Male;
  return Sex::Other;
}

float TScore(int16_t raw, float mean, float sd) {
  double d = static_cast<double>(static_cast<float>(raw)) - static_cast<double>(mean);
  d = d * 10.0;
  d = d / static_cast<double>(sd);
  d = d + 50.0;
  return static_cast<float>(d);
}

std::optional<int16_t> RoundToInt16(double value) {
  // Also false for NaN. Values in this range round into [-32768, 32767] or to the bound just outside.
  if (!(value > -32769.0 && value < 32768.0)) return std::nullopt;
  // Adding and taking away 1.5 × 2^52 leaves the nearest whole number, ties to even, in the default
  // rounding mode (and is much cheaper than nearbyint).
  constexpr double kMagic = 6755399441055744.0;
  const double r = (value + kMagic) - kMagic;
  if (r < -32768.0 || r > 32767.0) return std::nullopt;
  return static_cast<int16_t>(r);
}

void LoadNorms(int k, Cursor& tfen, Cursor& chtfen, CurrentTestRecord& test) {
  auto read = [](Cursor& c) {
    NormRow n;
    if (!c.atEnd() && !c.atStart()) {
      n.m_female = c.field(QStringLiteral("m_female")).toFloat();
      n.sd_female = c.field(QStringLiteral("sd_female")).toFloat();
      n.m_male = c.field(QStringLiteral("m_male")).toFloat();
      n.sd_male = c.field(QStringLiteral("sd_male")).toFloat();
    }
    return n;
  };
  test.norm_us[k] = read(tfen);
  test.norm_cn[k] = read(chtfen);
  for (Cursor* c : {&tfen, &chtfen}) {
    c->moveNext();
    if (c->atEnd()) c->moveLast();
  }
}

QString TFault::message() const {
  switch (kind) {
    case ZeroSdUs:
    case ZeroSdCn:
      return QStringLiteral("常模表 %1 第 %2 行的标准差为 0，无法计算 T 分。")
          .arg(kind == ZeroSdUs ? QStringLiteral("Tfen") : QStringLiteral("chTfen"))
          .arg(factor + 1);
    case OutOfRange:
      return QStringLiteral("第 %1 个因子的 T 分超出范围，无法计算。").arg(factor + 1);
    case None:
      break;
  }
  return {};
}

TFault computeTScores(Sex sex, const Scores& raw, const Norms& us, const Norms& cn, Scores& t_us, Scores& t_cn) {
  if (sex == Sex::Other) return {};
  const bool female = sex == Sex::Female;
  Scores tu{}, tc{};
  for (int i = 0; i < 14; ++i) {
    const NormRow& nu = us[i];
    const NormRow& nc = cn[i];
    const float mu = female ? nu.m_female : nu.m_male, su = female ? nu.sd_female : nu.sd_male;
    const float mc = female ? nc.m_female : nc.m_male, sc = female ? nc.sd_female : nc.sd_male;
    if (su == 0.0f) return {TFault::ZeroSdUs, i};
    if (sc == 0.0f) return {TFault::ZeroSdCn, i};
    const auto u = RoundToInt16(TScore(raw[i], mu, su));
    const auto c = RoundToInt16(TScore(raw[i], mc, sc));
    if (!u || !c) return {TFault::OutOfRange, i};
    tu[i] = *u;
    tc[i] = *c;
  }
  t_us = tu;
  t_cn = tc;
  return {};
}

bool ComputeTScores(CurrentTestRecord& test, QString* error) {
  const TFault fault = computeTScores(sexOf(test.sex), test.raw, test.norm_us, test.norm_cn, test.t_us, test.t_cn);
  if (fault && error) *error = fault.message();
  return !fault;
}

bool IsValidProtocol(const Scores& raw, const Scores& t_cn, int16_t unanswered) {
  return raw[0] <= 9 && unanswered <= 29 && t_cn[1] <= 99 && t_cn[2] <= 69;
}

bool LoadAllNorms(CurrentTestRecord& test, QString* error) {
  Cursor tfen, chtfen;
  if (!tfen.open(DataFolder::recordsDb(), QStringLiteral("Tfen"), error) ||
      !chtfen.open(DataFolder::recordsDb(), QStringLiteral("chTfen"), error))
    return false;
  for (const auto& [cursor, name] : {std::pair{&tfen, "Tfen"}, std::pair{&chtfen, "chTfen"}}) {
    const int rows = cursor->count();
    if (rows < 14) {
      if (error)
        *error = QStringLiteral("常模表 %1 只有 %2 行，应有 14 行，无法计算 T 分。").arg(QLatin1String(name)).arg(rows);
      return false;
    }
  }
  for (int k = 0; k < 14; ++k) LoadNorms(k, tfen, chtfen, test);
  return true;
}

}  // namespace Scoring
