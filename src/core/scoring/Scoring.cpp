// T-score arithmetic and norm loading.
#include "core/scoring/Scoring.h"

#include "core/store/Cursor.h"
#include "core/store/DataFolder.h"

namespace Scoring {

Sex sexOf(const QString& sex) {
  if (sex == QStringLiteral("女")) return Sex::Female;
  if (sex == QStringLiteral("男")) return Sex::Male;
  return Sex::Other;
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
      return QStringLiteral("因子 %1 的 T 分超出范围，无法计算。").arg(FactorOrder::typeStrings().value(factor));
    case None:
      break;
  }
  return {};
}

TFault tScorePair(Sex sex, int factor, int16_t raw, const NormRow& us, const NormRow& cn, int16_t& t_us,
                  int16_t& t_cn) {
  const bool female = sex == Sex::Female;
  const float mu = female ? us.m_female : us.m_male, su = female ? us.sd_female : us.sd_male;
  const float mc = female ? cn.m_female : cn.m_male, sc = female ? cn.sd_female : cn.sd_male;
  if (su == 0.0f) return {TFault::ZeroSdUs, factor};
  if (sc == 0.0f) return {TFault::ZeroSdCn, factor};
  const auto u = RoundToInt16(TScore(raw, mu, su));
  const auto c = RoundToInt16(TScore(raw, mc, sc));
  if (!u || !c) return {TFault::OutOfRange, factor};
  t_us = *u;
  t_cn = *c;
  return {};
}

TFault tScoresFromNorms(Sex sex, const Scores& raw, const Norms& us, const Norms& cn, Scores& t_us, Scores& t_cn) {
  if (sex == Sex::Other) return {};
  Scores tu{}, tc{};
  for (int i = 0; i < FactorOrder::kFactors; ++i)
    if (const TFault fault = tScorePair(sex, i, raw[i], us[i], cn[i], tu[i], tc[i])) return fault;
  t_us = tu;
  t_cn = tc;
  return {};
}

bool ComputeTScores(CurrentTestRecord& test, QString* error) {
  const TFault fault = tScoresFromNorms(sexOf(test.sex), test.raw, test.norm_us, test.norm_cn, test.t_us, test.t_cn);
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
    QString why;
    const int rows = cursor->count(&why);
    if (!why.isEmpty()) {
      if (error) *error = QStringLiteral("无法读取常模表 %1：%2").arg(QLatin1String(name), why);
      return false;
    }
    if (rows < FactorOrder::kFactors) {
      if (error)
        *error = QStringLiteral("常模表 %1 只有 %2 行，应有 %3 行，无法计算 T 分。")
                     .arg(QLatin1String(name))
                     .arg(rows)
                     .arg(FactorOrder::kFactors);
      return false;
    }
  }
  for (int k = 0; k < FactorOrder::kFactors; ++k) LoadNorms(k, tfen, chtfen, test);
  return true;
}

}  // namespace Scoring
