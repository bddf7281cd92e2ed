// T-score arithmetic and norm loading.
#include "scoring/Scoring.h"

#include "store/Cursor.h"
#include "store/DataFolder.h"

#include <cmath>

namespace Scoring {

float TScore(int16_t raw, float mean, float sd) {
  double d = static_cast<double>(static_cast<float>(raw)) - static_cast<double>(mean);
  d = d * 10.0;
  d = d / static_cast<double>(sd);
  d = d + 50.0;
  return static_cast<float>(d);
}

std::optional<int16_t> RoundToInt16(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double r = std::nearbyint(value);  // the default rounding mode: nearest, ties to even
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

bool ComputeTScores(CurrentTestRecord& test, QString* error) {
  const bool female = test.sex == QStringLiteral("女");
  const bool male = test.sex == QStringLiteral("男");
  if (!female && !male) return true;
  Scores us{}, cn{};
  for (int i = 0; i < 14; ++i) {
    const NormRow& nu = test.norm_us[i];
    const NormRow& nc = test.norm_cn[i];
    const float mu = female ? nu.m_female : nu.m_male, su = female ? nu.sd_female : nu.sd_male;
    const float mc = female ? nc.m_female : nc.m_male, sc = female ? nc.sd_female : nc.sd_male;
    if (su == 0.0f || sc == 0.0f) {
      if (error) *error = QStringLiteral("常模表第 %1 行的标准差为 0，无法计算 T 分。").arg(i + 1);
      return false;
    }
    const auto tu = RoundToInt16(TScore(test.raw[i], mu, su));
    const auto tc = RoundToInt16(TScore(test.raw[i], mc, sc));
    if (!tu || !tc) {
      if (error) *error = QStringLiteral("第 %1 个因子的 T 分超出范围，无法计算。").arg(i + 1);
      return false;
    }
    us[i] = *tu;
    cn[i] = *tc;
  }
  test.t_us = us;
  test.t_cn = cn;
  return true;
}

bool IsValidProtocol(const Scores& raw, const Scores& t_cn, int16_t unanswered) {
  return raw[0] <= 9 && unanswered <= 29 && t_cn[1] <= 99 && t_cn[2] <= 69;
}

bool LoadAllNorms(CurrentTestRecord& test, QString* error) {
  Cursor tfen, chtfen;
  if (!tfen.open(DataFolder::recordsDb(), QStringLiteral("Tfen"), error) ||
      !chtfen.open(DataFolder::recordsDb(), QStringLiteral("chTfen"), error))
    return false;
  if (tfen.count() < 14 || chtfen.count() < 14) {
    if (error) *error = QStringLiteral("常模表应有 14 行，数据不全，无法计算 T 分。");
    return false;
  }
  for (int k = 0; k < 14; ++k) LoadNorms(k, tfen, chtfen, test);
  return true;
}

}  // namespace Scoring
