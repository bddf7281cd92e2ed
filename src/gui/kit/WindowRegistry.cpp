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
// Set on a window that was to be deleted when it closes. Closing such a window clears
// Qt::WA_DeleteOnClose and only asks for the deletion, so until the event loop deletes it the
// window still exists but is no longer open.
const char* const kDeletedOnClose = "registryDeletedOnClose";
}  // namespace

QWidget* find(std::type_index type) {
  const auto it = table().constFind(type);
  QWidget* w = it == table().constEnd() ? nullptr : it->data();
  if (w && w->property(kDeletedOnClose).toBool() && !w->testAttribute(Qt::WA_DeleteOnClose)) return nullptr;
  return w;
}

void remember(std::type_index type, QWidget* window) {
  window->setProperty(kDeletedOnClose, window->testAttribute(Qt::WA_DeleteOnClose));
  table().insert(type, window);
}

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
