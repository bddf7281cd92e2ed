// While a lock holds the seat (the idle lock, the subject's locked test), nothing else of the program
// can be seen or reached and the window manager cannot move the lock aside. The program's other
// windows are hidden (a modal one, whose caller waits for its answer, is minimised instead) and come
// back as they were when the lock is released; the other screens are covered (ScreenCover). Under
// X11 the lock's window also takes the keyboard and the pointer, so that the window manager's keys and
// menus never reach the manager; it stays on every desktop and above every window, and is put back at
// once when it is iconified, sent to another desktop, covered or left without the focus. A lock shown
// over another one (the idle lock over the locked test) holds until it goes; then the older one holds
// again.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <utility>
#include <vector>

class ScreenCover;

class LockHold : public QObject {
 public:
  // Holds while the lock is on screen, from its showing to its hiding.
  explicit LockHold(QWidget* lock);
  ~LockHold() override;
  // Given up while the lock is still on screen (the report opening on its way out), and taken again.
  void setWanted(bool wanted);
  // True while this hold is the one in force.
  bool holding() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void engage();
  void release();
  // Puts the lock back where it belongs: shown, on every desktop, above, with the focus, the keyboard
  // and the pointer; and whatever else of the program has come up since, out of sight.
  void reassert();
  bool ours(const QWidget* window) const;  // the lock, its own dialogs, the screens' covers
  void putAway(QWidget* window);

  QPointer<QWidget> lock_;
  ScreenCover* cover_;
  bool wanted_ = true;
  bool engaged_ = false;
  std::vector<QPointer<QWidget>> hidden_;
  std::vector<std::pair<QPointer<QWidget>, Qt::WindowStates>> minimised_;
  QTimer watch_;
};
