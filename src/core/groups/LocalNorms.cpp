// Computing a local norm set from a group.
#include "core/groups/LocalNorms.h"

#include "core/base/FactorOrder.h"

#include <QDate>
#include <cmath>

namespace LocalNorms {
namespace {
bool fail(QString* error, const QString& why) {
  if (error) *error = why;
  return false;
}

// Mean and n − 1 deviation of one factor's raw scores.
std::pair<double, double> meanSd(const std::vector<const Groups::Member*>& group, int factor) {
  double sum = 0;
  for (const Groups::Member* m : group) sum += m->raw[factor];
  const double mean = sum / double(group.size());
  double squares = 0;
  for (const Groups::Member* m : group) squares += (m->raw[factor] - mean) * (m->raw[factor] - mean);
  return {mean, std::sqrt(squares / double(group.size() - 1))};
}
}  // namespace

bool compute(const std::vector<Groups::Member>& members, const QString& name, const QString& definition, Set* set,
             QString* error) {
  if (name.trimmed().isEmpty()) return fail(error, QStringLiteral("请给本地常模起一个名称。"));
  // A norm is made of valid protocols only, judged as each record's report judges it.
  std::vector<const Groups::Member*> men, women;
  int invalid = 0;
  for (const Groups::Member& m : members) {
    if ((m.male() || m.female()) && !m.valid) {
      ++invalid;
      continue;
    }
    if (m.male()) men.push_back(&m);
    if (m.female()) women.push_back(&m);
  }
  if (int(men.size()) < kMinimumPerSex && int(women.size()) < kMinimumPerSex)
    return fail(error,
                QStringLiteral(
                    "计算本地常模至少需要同一性别的 %1 份记录（只计有效问卷）；所选团体中有效的男 %2 份、女 %3 份%4。")
                    .arg(kMinimumPerSex)
                    .arg(men.size())
                    .arg(women.size())
                    .arg(invalid ? QStringLiteral("（另有 %1 份无效问卷不计入）").arg(invalid) : QString()));
  *set = Set{};
  set->name = name.trimmed();
  set->definition = definition;
  set->created = QDate::currentDate().toString(Qt::ISODate);
  set->male = int(men.size()) >= kMinimumPerSex ? int(men.size()) : 0;
  set->female = int(women.size()) >= kMinimumPerSex ? int(women.size()) : 0;
  for (int f = 0; f < FactorOrder::kFactors; ++f) {
    NormRow& row = set->norms[f];
    if (set->male) std::tie(row.m_male, row.sd_male) = meanSd(men, f);
    if (set->female) std::tie(row.m_female, row.sd_female) = meanSd(women, f);
    if ((set->male && !(row.sd_male > 0)) || (set->female && !(row.sd_female > 0)))
      return fail(error, QStringLiteral("因子 %1 的原始分在所选团体中没有差异（标准差为 0），无法作为常模。")
                             .arg(FactorOrder::typeStrings()[f]));
  }
  return true;
}

}  // namespace LocalNorms
