// Chinese faces from Debian's font packages, each with a CJK fallback for rarer characters.
#include "core/print/Fonts.h"

#include <QFontDatabase>

namespace Fonts {
namespace {
const QString kKai = QStringLiteral("AR PL KaitiM GB");
const QString kSong = QStringLiteral("AR PL SungtiL GB");
const QString kSerif = QStringLiteral("Noto Serif CJK SC");
const QString kSans = QStringLiteral("Noto Sans CJK SC");

QFont make(const QStringList& families, double pt, bool bold) {
  QFont f;
  f.setFamilies(families);
  f.setPointSizeF(pt);
  f.setBold(bold);
  return f;
}
}  // namespace

void installSubstitutions() {
  QFont::insertSubstitutions(QStringLiteral("楷体_GB2312"), {kKai, kSerif});
  QFont::insertSubstitutions(QStringLiteral("楷体"), {kKai, kSerif});
  QFont::insertSubstitutions(QStringLiteral("宋体"), {kSong, kSerif});
  QFont::insertSubstitutions(QStringLiteral("仿宋_GB2312"), {kSong, kSerif});
}

QFont kai(double pt, bool bold) { return make({kKai, kSerif, kSans}, pt, bold); }
QFont song(double pt, bool bold) { return make({kSong, kSerif, kSans}, pt, bold); }
QFont fangsong(double pt, bool bold) { return make({kSong, kSerif, kSans}, pt, bold); }

}  // namespace Fonts
