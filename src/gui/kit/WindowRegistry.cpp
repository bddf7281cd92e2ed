// The table of open windows by class.
#include "gui/kit/WindowRegistry.h"

#include <QHash>

namespace WindowRegistry {
namespace {
QHash<std::type_index, QPointer<QWidget>>& table() {
  static QHash<std::type_index, QPointer<QWidget>> t;
  return t;
}
QPointer<QWidget> g_main;
}  // namespace

QWidget* find(std::type_index type) {
  const auto it = table().constFind(type);
  return it == table().constEnd() ? nullptr : it->data();
}

void remember(std::type_index type, QWidget* window) { table().insert(type, window); }

void bringToFront(QWidget* window) {
  if (!window) return;
  if (window->isMinimized()) window->showNormal();
  window->show();
  window->raise();
  window->activateWindow();
}

void setMainWindow(QWidget* window) { g_main = window; }
QWidget* mainWindow() { return g_main; }
void bringMainToFront() { bringToFront(g_main); }

}  // namespace WindowRegistry
