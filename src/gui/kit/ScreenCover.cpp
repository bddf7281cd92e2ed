#include "gui/kit/ScreenCover.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {
QWidget* coverFor(QScreen* screen) {
  auto* cover = new QWidget(
      nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
  cover->setObjectName(QStringLiteral("screenCover"));
  cover->setAttribute(Qt::WA_ShowWithoutActivating);
  QPalette grey = cover->palette();
  grey.setColor(QPalette::Window, QColor(0xE0, 0xE0, 0xE0));
  grey.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));
  cover->setPalette(grey);
  cover->setAutoFillBackground(true);
  auto* text = new QLabel(QStringLiteral("测试进行中"), cover);
  text->setAlignment(Qt::AlignCenter);
  (new QVBoxLayout(cover))->addWidget(text);
  cover->setScreen(screen);
  cover->setGeometry(screen->geometry());
  cover->showFullScreen();
  return cover;
}
}  // namespace

ScreenCover::ScreenCover(QWidget* lock) : QObject(lock), lock_(lock) {
  lock->installEventFilter(this);
  // A screen going away takes its cover's window elsewhere (perhaps over the lock): the covers go at
  // once and come back when the screens have settled.
  const auto screensChanged = [this] {
    removeCovers();
    QTimer::singleShot(0, this, &ScreenCover::update);
  };
  connect(qApp, &QGuiApplication::screenAdded, this, screensChanged);
  connect(qApp, &QGuiApplication::screenRemoved, this, screensChanged);
  update();
}

ScreenCover::~ScreenCover() { removeCovers(); }

// Hidden at once and deleted later: whoever is going through the top-level windows just now (closing
// them all, say) still holds a live one.
void ScreenCover::removeCovers() {
  for (const QPointer<QWidget>& cover : covers_)
    if (cover) {
      cover->hide();
      cover->deleteLater();
    }
  covers_.clear();
}

void ScreenCover::setWanted(bool wanted) {
  wanted_ = wanted;
  update();
}

bool ScreenCover::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lock_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
    // Moved to another screen, the lock leaves its old one to a cover.
    if (event->type() == QEvent::Show && lock_->windowHandle())
      connect(lock_->windowHandle(), &QWindow::screenChanged, this, &ScreenCover::update, Qt::UniqueConnection);
    update();
  }
  return false;
}

void ScreenCover::update() {
  removeCovers();
  if (!wanted_ || !lock_ || !lock_->isVisible()) return;
  QScreen* own = lock_->screen();
  for (QScreen* screen : QGuiApplication::screens())
    if (screen != own) covers_.push_back(coverFor(screen));
}
