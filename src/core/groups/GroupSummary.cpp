// One pass for the counts, one for the deviations from the means.
#include "core/groups/GroupSummary.h"

#include "core/scoring/CodeType.h"
#include "core/scoring/KCorrection.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace Groups {
namespace {
const QStringList& bandLabels() {
  static const QStringList labels{QStringLiteral("18岁以下"), QStringLiteral("18–25岁"), QStringLiteral("26–35岁"),
                                  QStringLiteral("36–45岁"),  QStringLiteral("46–60岁"), QStringLiteral("60岁以上"),
                                  QStringLiteral("未填")};
  return labels;
}

Profile profileOf(const std::vector<Member>& members, bool female, bool chinese) {
  Profile p;
  std::array<double, FactorOrder::kDisplay> sum{};
  std::vector<CodeTypes::Display> rows;
  for (const Member& m : members) {
    if (female ? !m.female() : !m.male()) continue;
    rows.push_back(CodeTypes::toDisplay(chinese ? m.t_cn : m.t_us, female));
    for (int c = 0; c < FactorOrder::kDisplay; ++c) sum[c] += rows.back()[c];
  }
  p.n = int(rows.size());
  if (p.n == 0) return p;
  for (int c = 0; c < FactorOrder::kDisplay; ++c) p.mean[c] = sum[c] / p.n;
  if (p.n < 2) return p;
  std::array<double, FactorOrder::kDisplay> squares{};
  for (const CodeTypes::Display& r : rows)
    for (int c = 0; c < FactorOrder::kDisplay; ++c) squares[c] += (r[c] - p.mean[c]) * (r[c] - p.mean[c]);
  for (int c = 0; c < FactorOrder::kDisplay; ++c) p.sd[c] = std::sqrt(squares[c] / (p.n - 1));
  return p;
}
}  // namespace

QString tiedCodeTypesText(const Summary& s) {
  if (s.codeTypes.size() <= kTopCodeTypes) return {};
  const int n = s.codeTypes.last().second;
  const auto tied =
      std::count_if(s.codeTypes.cbegin(), s.codeTypes.cend(), [n](const auto& c) { return c.second == n; });
  return QStringLiteral("第%1位并列：各有 %2 人的编码类型共 %3 种，均已列出，共列出 %4 种。")
      .arg(kTopCodeTypes)
      .arg(n)
      .arg(tied)
      .arg(s.codeTypes.size());
}

QString ageBandOf(double years) {
  const QStringList& l = bandLabels();
  if (!(years > 0)) return l[6];
  if (years < 18) return l[0];
  if (years < 26) return l[1];
  if (years < 36) return l[2];
  if (years < 46) return l[3];
  if (years <= 60) return l[4];
  return l[5];
}

Summary summarise(const std::vector<Member>& members) {
  Summary s;
  for (const QString& label : bandLabels()) s.ageBands.append({label});
  QHash<QString, int> codes;
  for (const Member& m : members) {
    ++s.total;
    AgeBand& band = s.ageBands[bandLabels().indexOf(ageBandOf(m.ageYears))];
    if (m.male())
      ++s.male, ++band.male;
    else if (m.female())
      ++s.female, ++band.female;
    else
      ++s.other, ++band.other;
    if (!m.valid) ++s.invalid;
    if (!m.male() && !m.female()) continue;
    const CodeTypes::Display t = CodeTypes::toDisplay(m.t_cn, m.female());
    for (int c = 0; c < FactorOrder::kDisplay; ++c) {
      if (t[c] >= 60) ++s.atLeast60[c];
      if (t[c] >= 70) ++s.atLeast70[c];
    }
    if (!m.codeType.isEmpty()) ++codes[m.codeType];
  }
  s.usMale = profileOf(members, false, false);
  s.usFemale = profileOf(members, true, false);
  s.cnMale = profileOf(members, false, true);
  s.cnFemale = profileOf(members, true, true);
  for (auto it = codes.cbegin(); it != codes.cend(); ++it) s.codeTypes.append({it.key(), it.value()});
  std::sort(s.codeTypes.begin(), s.codeTypes.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  // A tie at the tenth place keeps every code type of that count.
  if (s.codeTypes.size() > kTopCodeTypes) {
    qsizetype keep = kTopCodeTypes;
    while (keep < s.codeTypes.size() && s.codeTypes[keep].second == s.codeTypes[kTopCodeTypes - 1].second) ++keep;
    s.codeTypes.resize(keep);
  }
  s.labels = KCorrection::profileLabels(false, KCorrection::loadFractions());
  return s;
}

}  // namespace Groups
