// Proportional layout over the window's controls.
#include "gui/kit/Layout.h"

#include <QAction>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QWidget>
#include <cmath>

void CenterForm(QWidget* window) {
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect s = screen->geometry();
  const QSize f = window->frameGeometry().size();
  window->move(s.x() + (s.width() - f.width()) / 2, s.y() + (s.height() - f.height()) / 2);
}

namespace {
bool holdsControls(const QWidget* w) {
  const QMetaObject* m = w->metaObject();
  return qobject_cast<const QGroupBox*>(w) || m == &QWidget::staticMetaObject || m == &QFrame::staticMetaObject;
}

void collectMenu(QObject* menu, QList<QObject*>& out) {
  for (QObject* child : menu->children()) {
    if (qobject_cast<QMenu*>(child)) {
      out << child;
      collectMenu(child, out);
    } else if (qobject_cast<QAction*>(child)) {
      out << child;
    }
  }
}

void collect(QObject* parent, QList<QObject*>& out) {
  for (QObject* child : parent->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (w && w->isWindow() && !qobject_cast<QMenu*>(w)) continue;
    out << child;
    if (qobject_cast<QMenuBar*>(child) || qobject_cast<QMenu*>(child))
      collectMenu(child, out);
    else if (w && holdsControls(w))
      collect(child, out);
  }
}

// The frame of a window is known only once it is on the screen, and the layout is captured before
// that; so the window's size without its frame is used on both sides.
QSize windowSize(QWidget* window) { return window->size(); }
}  // namespace

QList<QObject*> layoutControls(QWidget* window) {
  QList<QObject*> out;
  collect(window, out);
  return out;
}

bool placedByHand(QObject* control) {
  auto* w = qobject_cast<QWidget*>(control);
  if (!w || w->isWindow()) return false;
  QWidget* parent = w->parentWidget();
  if (!parent || qobject_cast<QMainWindow*>(parent)) return false;
  return !(parent->layout() && parent->layout()->indexOf(w) >= 0);
}

void CaptureLayout(LayoutList& list, QWidget* window) {
  const QSize size = windowSize(window);
  const QList<QObject*> controls = layoutControls(window);
  int counter = 0;
  for (QObject* o : controls) {
    ++counter;
    if (list.size() < counter) list.resize(counter);
    if (!placedByHand(o) || size.width() <= 0 || size.height() <= 0) continue;
    ControlRatio& r = list[counter - 1];
    const QRect g = static_cast<QWidget*>(o)->geometry();
    r.height = static_cast<float>(double(g.height()) / size.height());
    r.width = static_cast<float>(double(g.width()) / size.width());
    r.top = static_cast<float>(double(g.top()) / size.height());
    r.left = static_cast<float>(double(g.left()) / size.width());
    r.set = true;
  }
}

void ApplyLayout(const LayoutList& list, QWidget* window) {
  const QSize size = windowSize(window);
  const QList<QObject*> controls = layoutControls(window);
  int counter = 0;
  for (QObject* o : controls) {
    ++counter;
    if (counter > list.size()) continue;
    const ControlRatio& r = list[counter - 1];
    if (!r.set || !placedByHand(o)) continue;
    static_cast<QWidget*>(o)->setGeometry(
        int(std::lround(r.left * size.width())), int(std::lround(r.top * size.height())),
        int(std::lround(r.width * size.width())), int(std::lround(r.height * size.height())));
  }
}
