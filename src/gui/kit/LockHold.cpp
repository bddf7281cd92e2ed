// The hold of a lock over the program's other windows and, under X11, over the window manager.
#include "gui/kit/LockHold.h"

#include "gui/kit/ScreenCover.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
// The holds in force, oldest first: the last one is the lock on screen.
std::vector<LockHold*>& holds() {
  static std::vector<LockHold*> all;
  return all;
}

// What a lock asks of the X server and the window manager; nothing on another platform.
namespace X11 {
xcb_connection_t* connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(r);
  return a;
}

// The 32-bit items of a window's property.
std::vector<uint32_t> property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t name, xcb_atom_t type) {
  std::vector<uint32_t> out;
  xcb_get_property_reply_t* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, type, 0, 1024), nullptr);
  if (r && r->format == 32) {
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
    out.assign(v, v + xcb_get_property_value_length(r) / 4);
  }
  std::free(r);
  return out;
}

xcb_window_t root(xcb_connection_t* c, xcb_window_t w, xcb_window_t* frame = nullptr) {
  xcb_window_t top = w, rootWindow = XCB_WINDOW_NONE;
  for (int depth = 0; depth < 16; ++depth) {
    xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr);
    if (!t) break;
    rootWindow = t->root;
    const xcb_window_t parent = t->parent;
    std::free(t);
    if (parent == rootWindow || parent == XCB_WINDOW_NONE) break;
    top = parent;
  }
  if (frame) *frame = top;
  return rootWindow;
}

// A request to the window manager about window w: a client message to the root window, as window
// managers take them (_NET_WM_STATE, _NET_WM_DESKTOP).
void tell(xcb_connection_t* c, xcb_window_t rootWindow, xcb_window_t w, xcb_atom_t type,
          std::initializer_list<uint32_t> data) {
  xcb_client_message_event_t e;
  std::memset(&e, 0, sizeof e);
  e.response_type = XCB_CLIENT_MESSAGE;
  e.format = 32;
  e.window = w;
  e.type = type;
  int i = 0;
  for (uint32_t d : data) e.data.data32[i++] = d;
  xcb_send_event(c, 0, rootWindow, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&e));
}

bool overlaps(xcb_connection_t* c, xcb_window_t a, xcb_window_t b) {
  xcb_get_geometry_reply_t* ga = xcb_get_geometry_reply(c, xcb_get_geometry(c, a), nullptr);
  xcb_get_geometry_reply_t* gb = xcb_get_geometry_reply(c, xcb_get_geometry(c, b), nullptr);
  bool out = false;
  if (ga && gb)
    out = ga->x < gb->x + gb->width && gb->x < ga->x + ga->width && ga->y < gb->y + gb->height &&
          gb->y < ga->y + ga->height;
  std::free(ga);
  std::free(gb);
  return out;
}

bool viewable(xcb_connection_t* c, xcb_window_t w, bool* overrideRedirect = nullptr) {
  xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
  const bool out = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
  if (overrideRedirect) *overrideRedirect = a && a->override_redirect;
  std::free(a);
  return out;
}

// Puts the lock's window right with the window manager and the server; false when nothing could be
// done (no X server). `ours` are the frames of the program's own windows that may stand above it.
// Says whether the lock must be raised and given the focus again.
bool hold(xcb_window_t w, const std::vector<xcb_window_t>& ours, bool* raise) {
  xcb_connection_t* c = connection();
  if (!c || !w) return false;
  *raise = false;
  xcb_window_t frame = w;
  const xcb_window_t rootWindow = root(c, w, &frame);
  if (!rootWindow) return false;
  const xcb_atom_t desktop = atom(c, "_NET_WM_DESKTOP"), state = atom(c, "_NET_WM_STATE"),
                   sticky = atom(c, "_NET_WM_STATE_STICKY"), above = atom(c, "_NET_WM_STATE_ABOVE"),
                   hidden = atom(c, "_NET_WM_STATE_HIDDEN");
  // On every desktop: the property for a window not yet managed, the request for one that is.
  const uint32_t all = 0xFFFFFFFFu;
  if (property(c, w, desktop, XCB_ATOM_CARDINAL) != std::vector<uint32_t>{all}) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, desktop, XCB_ATOM_CARDINAL, 32, 1, &all);
    tell(c, rootWindow, w, desktop, {all, 1});
  }
  const std::vector<uint32_t> states = property(c, w, state, XCB_ATOM_ATOM);
  const auto has = [&](xcb_atom_t a) { return std::find(states.begin(), states.end(), a) != states.end(); };
  // Sticky as well where the window manager knows the state (openbox keeps to the desktop alone).
  const std::vector<uint32_t> known = property(c, rootWindow, atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
  const bool stickyKnown = std::find(known.begin(), known.end(), sticky) != known.end();
  if (!has(above) || (stickyKnown && !has(sticky)))
    tell(c, rootWindow, w, state, {1, above, stickyKnown ? sticky : 0, 1});
  // Iconified, or on a desktop not in view: mapped again (which also de-iconifies it).
  if (!viewable(c, w) || has(hidden)) {
    xcb_map_window(c, w);
    *raise = true;
  }
  // Another client's window above it: raised again.
  if (xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, xcb_query_tree(c, rootWindow), nullptr)) {
    const xcb_window_t* children = xcb_query_tree_children(t);
    const int count = xcb_query_tree_children_length(t);
    int at = -1;
    for (int i = 0; i < count; ++i)
      if (children[i] == frame) at = i;
    for (int i = at + 1; at >= 0 && i < count && !*raise; ++i) {
      if (std::find(ours.begin(), ours.end(), children[i]) != ours.end()) continue;
      if (viewable(c, children[i]) && overlaps(c, children[i], frame)) *raise = true;
    }
    std::free(t);
  }
  // The focus elsewhere than with the program: taken back.
  const std::vector<uint32_t> active = property(c, rootWindow, atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
  if (!active.empty()) {
    xcb_window_t activeFrame = active[0];
    if (activeFrame != XCB_WINDOW_NONE) root(c, active[0], &activeFrame);
    if (std::find(ours.begin(), ours.end(), activeFrame) == ours.end()) *raise = true;
  }
  // The keyboard and the pointer: while the lock has them, no key or click reaches the window
  // manager; the program's own windows (a dialog over the lock) still get theirs.
  std::free(xcb_grab_keyboard_reply(
      c, xcb_grab_keyboard(c, 1, w, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr));
  std::free(xcb_grab_pointer_reply(
      c,
      xcb_grab_pointer(c, 1, w,
                       XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION,
                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_WINDOW_NONE, XCB_CURSOR_NONE, XCB_CURRENT_TIME),
      nullptr));
  xcb_flush(c);
  return true;
}

void letGo() {
  if (xcb_connection_t* c = connection()) {
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    xcb_flush(c);
  }
}

// The frame (the window manager's window around it, or the window itself) of a window of ours.
xcb_window_t frameOf(QWidget* w) {
  xcb_connection_t* c = connection();
  if (!c || !w->windowHandle()) return XCB_WINDOW_NONE;
  xcb_window_t frame = xcb_window_t(w->winId());
  root(c, frame, &frame);
  return frame;
}
}  // namespace X11

bool isLockWindowKind(const QWidget* w) {
  const Qt::WindowType type = w->windowType();
  return type == Qt::Window || type == Qt::Dialog;
}
}  // namespace

LockHold::LockHold(QWidget* lock) : QObject(lock), lock_(lock), cover_(new ScreenCover(lock)) {
  lock->installEventFilter(this);
  watch_.setInterval(150);
  connect(&watch_, &QTimer::timeout, this, &LockHold::reassert);
  if (lock->isVisible()) engage();
}

LockHold::~LockHold() { release(); }

bool LockHold::holding() const { return engaged_ && !holds().empty() && holds().back() == this; }

void LockHold::setWanted(bool wanted) {
  wanted_ = wanted;
  cover_->setWanted(wanted);
  if (!wanted)
    release();
  else if (lock_ && lock_->isVisible())
    engage();
}

bool LockHold::ours(const QWidget* window) const {
  if (!window || window->objectName() == QLatin1String("screenCover")) return true;
  for (const QWidget* w = window; w; w = w->parentWidget())
    if (w == lock_) return true;
  return false;
}

void LockHold::putAway(QWidget* w) {
  if (ours(w) || !w->isVisible() || !isLockWindowKind(w)) return;
  // A dialog its caller waits on (exec) would end if hidden; another lock is hidden, and waits.
  const bool waitedOn =
      qobject_cast<QDialog*>(w) && w->isModal() && !w->findChild<LockHold*>(QString(), Qt::FindDirectChildrenOnly);
  if (waitedOn) {
    // Hiding it would answer it; minimised, it waits out of sight.
    if (w->isMinimized()) return;
    minimised_.push_back({w, w->windowState()});
    w->setWindowState(w->windowState() | Qt::WindowMinimized);
  } else {
    hidden_.push_back(w);
    w->hide();
  }
}

void LockHold::engage() {
  if (engaged_ || !wanted_ || !lock_) return;
  engaged_ = true;
  holds().push_back(this);
  if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  for (QWidget* w : QApplication::topLevelWidgets()) putAway(w);
  qApp->installEventFilter(this);
  // Once the lock's window is up: its showing is announced before the window is made and mapped.
  QTimer::singleShot(0, this, &LockHold::reassert);
  watch_.start();
}

void LockHold::release() {
  if (!engaged_) return;
  engaged_ = false;
  watch_.stop();
  qApp->removeEventFilter(this);
  auto& all = holds();
  const bool wasTop = !all.empty() && all.back() == this;
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  if (wasTop) X11::letGo();
  // Back as they were, the oldest first, so that they stand in their old order.
  for (const QPointer<QWidget>& w : hidden_)
    if (w) w->show();
  for (const auto& [w, state] : minimised_)
    if (w) w->setWindowState(state);
  hidden_.clear();
  minimised_.clear();
  if (wasTop && !all.empty()) all.back()->reassert();
}

void LockHold::reassert() {
  if (!holding() || !lock_ || !lock_->isVisible()) return;
  if (lock_->isMinimized()) lock_->setWindowState(lock_->windowState() & ~Qt::WindowMinimized);
  std::vector<xcb_window_t> frames;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && ours(w))
      if (const xcb_window_t f = X11::frameOf(w)) frames.push_back(f);
  bool raise = false;
  X11::hold(xcb_window_t(lock_->winId()), frames, &raise);
  if (raise) {
    lock_->raise();
    lock_->activateWindow();
  }
}

bool LockHold::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lock_) {
    switch (event->type()) {
      case QEvent::Show:
        if (!engaged_) engage();
        break;
      case QEvent::Hide:
        // Iconified by the window manager (a spontaneous hide): back at once. Hidden by a newer
        // lock, it waits under it; hidden by its own program, it is gone.
        if (event->spontaneous()) {
          if (holding()) QTimer::singleShot(0, this, &LockHold::reassert);
        } else if (holding()) {
          release();
        }
        break;
      case QEvent::WindowStateChange:
      case QEvent::WindowDeactivate:
        if (holding()) QTimer::singleShot(0, this, &LockHold::reassert);
        break;
      default:
        break;
    }
    return false;
  }
  // A window the program closes while it is out of sight stays closed when the lock goes.
  if (event->type() == QEvent::Close && engaged_)
    hidden_.erase(std::remove_if(hidden_.begin(), hidden_.end(),
                                 [watched](const QPointer<QWidget>& w) { return w.data() == watched; }),
                  hidden_.end());
  // Another window of the program shown while the lock holds goes out of sight at once.
  if (event->type() == QEvent::Show && holding() && watched->isWidgetType()) {
    auto* w = static_cast<QWidget*>(watched);
    if (w->isWindow() && !ours(w))
      QTimer::singleShot(0, this, [this, w = QPointer<QWidget>(w)] {
        if (w && holding()) putAway(w);
      });
  }
  return false;
}
