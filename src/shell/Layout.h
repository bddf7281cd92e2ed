// Window-layout helpers: centring, twips, and keeping controls in proportion to their window.
#pragma once

#include <QList>
#include <QRect>

class QObject;
class QWidget;

// Design sizes are in twips; 15 twips make one device-independent pixel.
constexpr int twips(int t) { return t / 15; }
QRect twipsRect(int left, int top, int width, int height);

struct ControlRatio {
  float width = 0, height = 0, top = 0, left = 0;
  bool set = false;  // false for a control with no size or position
};
using LayoutList = QList<ControlRatio>;

// Puts the window in the middle of the screen (negative top/left on a screen smaller than it).
void CenterForm(QWidget* window);
// The window's controls in enumeration order: every child object (widgets in frames, menus, timers
// and other objects without geometry alike), depth first in creation order.
QList<QObject*> layoutControls(QWidget* window);
// One ratio per control against the window's outer size.
void CaptureLayout(LayoutList& list, QWidget* window);
// Sets every control's geometry from its ratios and the window's present outer size.
void ApplyLayout(const LayoutList& list, QWidget* window);
