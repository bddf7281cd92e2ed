// Every window exists at most once: opening an open window brings it to the front, opening a closed
// one builds it afresh (its constructor is its load handling).
#pragma once

#include <QPointer>
#include <QWidget>
#include <typeindex>

namespace WindowRegistry {

QWidget* find(std::type_index type);
void remember(std::type_index type, QWidget* window);
void bringToFront(QWidget* window);

// The open window of this class, or nullptr.
template <class W>
W* find() {
  return static_cast<W*>(find(std::type_index(typeid(W))));
}

// Brings the open window to the front, or builds it (deleted when it closes) and shows it.
template <class W>
W* open() {
  if (W* w = find<W>()) {
    bringToFront(w);
    return w;
  }
  W* w = new W();
  w->setAttribute(Qt::WA_DeleteOnClose);
  remember(std::type_index(typeid(W)), w);
  w->show();
  return w;
}

// Closes the window of this class if it is open.
template <class W>
void close() {
  if (W* w = find<W>()) w->close();
}

// The main window, to bring to the front when a window returns to it.
void setMainWindow(QWidget* window);
QWidget* mainWindow();
void bringMainToFront();

}  // namespace WindowRegistry
