// The Windows face names the windows ask for, mapped to installed Chinese faces, and colour helpers.
#pragma once

#include <QColor>
#include <QFont>

namespace Fonts {

// Maps 楷体_GB2312, 宋体 and 仿宋_GB2312 to installed faces; called once at start-up.
void installSubstitutions();
QFont kai(double pointSize, bool bold = false);   // 楷体_GB2312
QFont song(double pointSize, bool bold = false);  // 宋体
QFont fangsong(double pointSize, bool bold = false);

// A colour given as &H00BBGGRR&.
inline QColor bgr(unsigned value) {
  return QColor::fromRgb(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

}  // namespace Fonts
