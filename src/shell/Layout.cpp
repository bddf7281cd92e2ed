// Proportional layout over the window's child objects.
#include "shell/Layout.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

QRect twipsRect(int left, int top, int width, int height) {
  return QRect(twips(left), twips(top), twips(width), twips(height));
}

void CenterForm(QWidget* window) {
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect s = screen->geometry();
  const QSize f = window->frameGeometry().size();
  window->move(s.x() + (s.width() - f.width()) / 2, s.y() + (s.height() - f.height()) / 2);
}

namespace {
void collect(QObject* parent, QList<QObject*>& out) {
  for (QObject* child : parent->children()) {
    // Windows of their own (dialogs parented to this one) are not controls of this window.
    if (auto* w = qobject_cast<QWidget*>(child); w && w->isWindow()) continue;
    out << child;
    collect(child, out);
  }
}

QSize outerSize(QWidget* window) {
  const QSize frame = window->frameGeometry().size();
  return frame.isValid() && !frame.isEmpty() ? frame : window->size();
}
}  // namespace

QList<QObject*> layoutControls(QWidget* window) {
  QList<QObject*> out;
  collect(window, out);
  return out;
}

void CaptureLayout(LayoutList& list, QWidget* window) {
  const QSize size = outerSize(window);
  const QList<QObject*> controls = layoutControls(window);
  int counter = 0;
  for (QObject* o : controls) {
    ++counter;
    if (list.size() < counter) list.resize(counter);
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->isWindow() || size.width() <= 0 || size.height() <= 0) continue;
    ControlRatio& r = list[counter - 1];
    const QRect g = w->geometry();
    r.height = static_cast<float>(double(g.height()) / size.height());
    r.width = static_cast<float>(double(g.width()) / size.width());
    r.top = static_cast<float>(double(g.top()) / size.height());
    r.left = static_cast<float>(double(g.left()) / size.width());
    r.set = true;
  }
}

void ApplyLayout(const LayoutList& list, QWidget* window) {
  const QSize size = outerSize(window);
  const QList<QObject*> controls = layoutControls(window);
  int counter = 0;
  for (QObject* o : controls) {
    ++counter;
    if (counter > list.size()) continue;
    const ControlRatio& r = list[counter - 1];
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || !r.set) continue;
    w->setGeometry(int(std::lround(r.left * size.width())), int(std::lround(r.top * size.height())),
                   int(std::lround(r.width * size.width())), int(std::lround(r.height * size.height())));
  }
}
