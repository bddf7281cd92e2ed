// Window-layout helpers: centring, twips, and keeping controls in proportion to their window.
#pragma once

#include "core/print/Twips.h"

#include <QList>
#include <QRect>

class QObject;
class QWidget;

struct ControlRatio {
  float width = 0, height = 0, top = 0, left = 0;
  bool set = false;  // false for a control with no size or position of its own
};
using LayoutList = QList<ControlRatio>;

// Puts the window in the middle of the screen (negative top/left on a screen smaller than it).
void CenterForm(QWidget* window);

// The window's controls in enumeration order, depth first in creation order: every child object
// (timers, actions and other objects without geometry included); the insides of plain containers
// (QWidget, QFrame, QGroupBox, a main window's client area) and the menus and actions of menu bars
// and menus. The inner parts of composite widgets (a combo box's editor, a view's scroll bars) are
// not controls of the window; nor are windows of their own.
QList<QObject*> layoutControls(QWidget* window);

// True for a control whose geometry the pair sets: a widget placed by hand, not a window and not
// managed by a layout (a main window's menu bar and client area are not).
bool placedByHand(QObject* control);

// One ratio per control against the window's size (its frame left out: a window has none until it is
// shown, and the layout is captured before); objects with no geometry of their own keep
// their slot, unset, so that slot k always belongs to the k-th control.
void CaptureLayout(LayoutList& list, QWidget* window);
// Sets every control's geometry from its ratios and the window's present size; controls beyond
// the list and unset slots are skipped.
void ApplyLayout(const LayoutList& list, QWidget* window);
