#include "gui/kit/ScreenCover.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {
std::unique_ptr<QWidget> coverFor(QScreen* screen) {
  auto cover = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                                      Qt::WindowDoesNotAcceptFocus);
  cover->setObjectName(QStringLiteral("screenCover"));
  cover->setAttribute(Qt::WA_ShowWithoutActivating);
  QPalette grey = cover->palette();
  grey.setColor(QPalette::Window, QColor(0xE0, 0xE0, 0xE0));
  grey.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));
  cover->setPalette(grey);
  cover->setAutoFillBackground(true);
  auto* text = new QLabel(QStringLiteral("测试进行中"), cover.get());
  text->setAlignment(Qt::AlignCenter);
  (new QVBoxLayout(cover.get()))->addWidget(text);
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
    covers_.clear();
    QTimer::singleShot(0, this, &ScreenCover::update);
  };
  connect(qApp, &QGuiApplication::screenAdded, this, screensChanged);
  connect(qApp, &QGuiApplication::screenRemoved, this, screensChanged);
  update();
}

ScreenCover::~ScreenCover() = default;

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
  covers_.clear();
  if (!wanted_ || !lock_ || !lock_->isVisible()) return;
  QScreen* own = lock_->screen();
  for (QScreen* screen : QGuiApplication::screens())
    if (screen != own) covers_.push_back(coverFor(screen));
}
