// Splash window: the start-up picture, shown for 100 ticks of its timer before the main window.
#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class Frmmmpimain;
class QProgressBar;
class QTimer;

class frmmmpisplash : public QWidget {
  Q_OBJECT

 public:
  // Loads the main window (its whole load handling runs here) without showing it.
  frmmmpisplash();

  Frmmmpimain* mainWindow() const;
  // One tick of Timer1: count on by 2 up to 200; at 200 stop, show the main window maximised, close.
  void Timer1_Timer();

  QProgressBar* ProgressBar1;
  QTimer* Timer1;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<Frmmmpimain> main_;
  QPixmap picture_;
};
