// While a subject sits at the seat (the locked test, the idle lock), the lock fills its own screen and
// every other screen shows a plain cover, so that nothing of the program's other windows (a record
// list, a report) can be read there. The covers come with the lock window's showing and go with its
// hiding, follow screens that are plugged in or out, and can be given up while the lock is still on
// screen (the report opening on its way out).
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <vector>

class ScreenCover : public QObject {
 public:
  explicit ScreenCover(QWidget* lock);
  ~ScreenCover() override;
  void setWanted(bool wanted);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void update();
  void removeCovers();

  QPointer<QWidget> lock_;
  bool wanted_ = true;
  std::vector<QPointer<QWidget>> covers_;
};
