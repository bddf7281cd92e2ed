// Design sizes are in twips; 15 twips make one device-independent pixel.
#pragma once

#include <QRect>

constexpr int twips(int t) { return t / 15; }
inline QRect twipsRect(int left, int top, int width, int height) {
  return QRect(twips(left), twips(top), twips(width), twips(height));
}
