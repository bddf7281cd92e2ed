// Screening: the clinical scales of the report (Hs to Si) against a threshold.
#include "core/groups/Screening.h"

#include "core/base/FactorOrder.h"
#include "core/base/WholeFile.h"
#include "core/records/Csv.h"
#include "core/scoring/CodeType.h"
#include "core/scoring/KCorrection.h"

#include <algorithm>

namespace Groups {
namespace {
constexpr int kFirstClinical = 3;  // the first clinical place of the profile; L, F and K are validity scales
}

std::vector<ScreenEntry> screen(const std::vector<Member>& members, int threshold) {
  std::vector<ScreenEntry> out;
  const KFractions fractions = KCorrection::loadFractions();
  const std::array<QString, FactorOrder::kDisplay> labels[2] = {KCorrection::profileLabels(false, fractions),
                                                                KCorrection::profileLabels(true, fractions)};
  for (const Member& m : members) {
    const CodeTypes::Display t = CodeTypes::toDisplay(m.t_cn, m.female());
    ScreenEntry e;
    e.member = &m;
    for (int label = kFirstClinical; label < FactorOrder::kDisplay; ++label) {
      const int c = FactorOrder::displayAtProfile(label);
      e.highest = std::max(e.highest, int(t[c]));
      if (t[c] >= threshold) e.flags.append({c, t[c], labels[m.female()][size_t(c)]});
    }
    if (e.flags.isEmpty() && m.valid) continue;
    std::stable_sort(e.flags.begin(), e.flags.end(), [](const Flag& a, const Flag& b) { return a.t > b.t; });
    out.push_back(e);
  }
  std::stable_sort(out.begin(), out.end(), [](const ScreenEntry& a, const ScreenEntry& b) {
    return a.highest != b.highest ? a.highest > b.highest : a.member->id < b.member->id;
  });
  return out;
}

QString flagsText(const ScreenEntry& entry) {
  QStringList parts;
  for (const Flag& f : entry.flags) parts << f.label + QLatin1Char(' ') + QString::number(f.t);
  return parts.isEmpty() ? QStringLiteral("—") : parts.join(QStringLiteral("、"));
}

QStringList screenHeadings() {
  return {QStringLiteral("序号"),
          QStringLiteral("姓名"),
          QStringLiteral("性别"),
          QStringLiteral("年龄"),
          QStringLiteral("测试日期"),
          QStringLiteral("来源"),
          QStringLiteral("达到界值的量表（中国T分）"),
          QStringLiteral("最高T分"),
          QStringLiteral("效度")};
}

QStringList screenRow(const ScreenEntry& e) {
  const Member& m = *e.member;
  return {QString::number(m.id),
          m.name,
          m.sex,
          m.age,
          m.date,
          m.source,
          flagsText(e),
          QString::number(e.highest),
          m.valid ? QStringLiteral("有效") : QStringLiteral("无效，建议重测")};
}

bool writeScreenCsv(const QString& path, const std::vector<ScreenEntry>& entries, QString* error) {
  QByteArray out("\xEF\xBB\xBF");
  auto line = [&](const QStringList& cells) {
    QStringList quoted;
    for (const QString& c : cells) quoted << Csv::text(c);
    out += Csv::line(quoted);
  };
  line(screenHeadings());
  for (const ScreenEntry& e : entries) line(screenRow(e));
  return WholeFile::writeAll(path, out, error);
}

}  // namespace Groups
