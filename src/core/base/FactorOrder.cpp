// Factor order and the reduction to the report's 13 columns.
#include "core/base/FactorOrder.h"

namespace FactorOrder {

const QStringList& typeStrings() {
  static const QStringList names{
      QStringLiteral("L"),  QStringLiteral("F"),  QStringLiteral("K"),    QStringLiteral("HY"),   QStringLiteral("D"),
      QStringLiteral("HS"), QStringLiteral("Pd"), QStringLiteral("mf-m"), QStringLiteral("mf-f"), QStringLiteral("Pa"),
      QStringLiteral("Pt"), QStringLiteral("Sc"), QStringLiteral("Ma"),   QStringLiteral("Si")};
  return names;
}

const QStringList& scaleTitles() {
  static const QStringList names{QStringLiteral("L 说谎"),
                                 QStringLiteral("F 诈病"),
                                 QStringLiteral("K 校正"),
                                 QStringLiteral("Hy 癔病"),
                                 QStringLiteral("D 抑郁"),
                                 QStringLiteral("Hs 疑病"),
                                 QStringLiteral("Pd 精神病态"),
                                 QStringLiteral("Mf-m 男性化-女性化（男）"),
                                 QStringLiteral("Mf-f 男性化-女性化（女）"),
                                 QStringLiteral("Pa 偏执"),
                                 QStringLiteral("Pt 精神衰弱"),
                                 QStringLiteral("Sc 精神分裂"),
                                 QStringLiteral("Ma 轻躁狂"),
                                 QStringLiteral("Si 社会内向")};
  return names;
}

const QStringList& displayNames() {
  static const QStringList names{QStringLiteral("L"),  QStringLiteral("F"),  QStringLiteral("K"),  QStringLiteral("HY"),
                                 QStringLiteral("D"),  QStringLiteral("HS"), QStringLiteral("Pd"), QStringLiteral("MF"),
                                 QStringLiteral("Pa"), QStringLiteral("Pt"), QStringLiteral("Sc"), QStringLiteral("Ma"),
                                 QStringLiteral("Si")};
  return names;
}

QString profileLabel(int p) {
  // The profile stands Hs before Hy; the display order has HY fourth and HS sixth.
  const int label = p == 3 ? 5 : p == 5 ? 3 : p;
  return p >= 0 && p < kDisplay ? QString::fromLatin1(kProfileLabels[size_t(label)]) : QString();
}

int factorForDisplay(int p, const QString& sex) { return factorForDisplay(p, sex == QStringLiteral("女")); }

}  // namespace FactorOrder
