// Splash window: the start-up picture and its progress count.
#include "gui/shell/frmmmpisplash.h"

#include "gui/shell/Frmmmpimain.h"
#include "gui/kit/Layout.h"
#include "gui/kit/Pictures.h"
#include "gui/records/frmmmpiRetentionDue.h"
#include "gui/session/Commands.h"

#include <QPainter>
#include <QProgressBar>
#include <QTimer>

frmmmpisplash::frmmmpisplash() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("frmmmpisplash"));
  main_ = new Frmmmpimain();
  main_->setAttribute(Qt::WA_DeleteOnClose);

  setFixedSize(twips(5655), twips(3390));
  picture_ = splashPicture(size());
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setRange(0, 200);
  ProgressBar1->setValue(0);
  ProgressBar1->hide();
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(10);
  connect(Timer1, &QTimer::timeout, this, &frmmmpisplash::Timer1_Timer);
  Timer1->start();
  CenterForm(this);
}

Frmmmpimain* frmmmpisplash::mainWindow() const { return main_; }

void frmmmpisplash::Timer1_Timer() {
  if (ProgressBar1->value() < 200) {
    ProgressBar1->setValue(ProgressBar1->value() + 2);
    return;
  }
  Timer1->stop();
  // Shown before the splash closes, so that the program never finds itself without a window.
  if (main_) {
    main_->showMaximized();
    // The records past the retention policy first, while the administrator who signed in is at the seat.
    QTimer::singleShot(0, main_, [main = main_] { OfferRetention(main, [main] { OfferResume(main); }); });
  }
  close();
}

void frmmmpisplash::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(rect(), picture_);
}
