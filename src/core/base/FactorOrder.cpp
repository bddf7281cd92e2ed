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
