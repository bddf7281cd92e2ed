// The extras of the main window, wired by object name.
#include "gui/extras/MainWindowExtras.h"

#include "core/base/Settings.h"
#include "core/store/DataFolder.h"
#include "gui/extras/BackgroundMusic.h"
#include "gui/extras/Commands.h"
#include "gui/extras/Links.h"
#include "gui/extras/Mp3Play.h"
#include "gui/extras/frmmmpiAbout.h"
#include "gui/extras/frmmmpiVcd.h"
#include "gui/kit/Dialogs.h"
#include "gui/kit/WindowRegistry.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMovie>
#include <QTimer>

namespace {
const char* const kLinkProperty = "extrasLink";
const char* const kObjectName = "MainWindowExtras";

template <class F>
void onClick(QAbstractButton* b, QObject* context, F f) {
  if (b) QObject::connect(b, &QAbstractButton::clicked, context, f);
}
template <class F>
void onTrigger(QAction* a, QObject* context, F f) {
  if (a) QObject::connect(a, &QAction::triggered, context, f);
}
}  // namespace

MainWindowExtras* MainWindowExtras::of(QWidget* mainWindow, bool create) {
  if (!mainWindow) return nullptr;
  auto* e = mainWindow->findChild<MainWindowExtras*>(QLatin1String(kObjectName), Qt::FindDirectChildrenOnly);
  if (!e && create) e = new MainWindowExtras(mainWindow);
  return e;
}

MainWindowExtras::MainWindowExtras(QWidget* mainWindow)
    : QObject(mainWindow), main_(mainWindow), music_(new BackgroundMusic(this)) {
  setObjectName(QLatin1String(kObjectName));
  mp3Dir_ = QDir::homePath();
}

template <class T>
T* MainWindowExtras::control(const char* name) const {
  return main_->findChild<T*>(QLatin1String(name));
}

Mp3Play* MainWindowExtras::mp3() {
  if (!mp3_) {
    mp3_ = new Mp3Play(this);
    connect(mp3_, &Mp3Play::position, this, &MainWindowExtras::showMp3Position);
    connect(mp3_, &Mp3Play::lengthKnown, this, [this](qint32 units) {
      if (hscroll1_) hscroll1_->setMaximum(qMin(units, 32767));
    });
    connect(mp3_, &Mp3Play::threadEnded, this, [this] {
      if (text1_) text1_->setText(QStringLiteral("Thread ended"));
    });
  }
  return mp3_;
}

void MainWindowExtras::attach() {
  if (attached_) return;
  attached_ = true;
  findBanner();
  text1_ = control<QLineEdit>("Text1");
  text2_ = control<QLineEdit>("Text2");
  text3_ = control<QLineEdit>("Text3");
  hscroll1_ = control<QAbstractSlider>("HScroll1");
  command1_ = control<QAbstractButton>("Command1");

  // Help.
  for (const char* name : {"Command7", "Command9", "Command24", "Command8", "Command11"})
    onClick(control<QAbstractButton>(name), this, [] { openHelp(); });
  onTrigger(control<QAction>("mnuexplan"), this, [] { openHelp(); });
  onClick(control<QAbstractButton>("Command28"), this, [] {
    openHelp();
    openLink(Link::Forum);
  });

  // Links.
  for (const char* name : {"Command23", "Command30"})
    onClick(control<QAbstractButton>(name), this, [] { openLink(Link::HomePage); });
  onTrigger(control<QAction>("mnuwww"), this, [] { openLink(Link::SoftwarePage); });
  onClick(control<QAbstractButton>("Command26"), this, [this] { openUpgradePage(main_); });
  onTrigger(control<QAction>("mnurenew"), this, [this] { openUpgradePage(main_); });
  onClick(control<QAbstractButton>("Command29"), this, [] { openLink(Link::Mail); });
  onTrigger(control<QAction>("mnuemail"), this, [] { openLink(Link::Mail); });
  const std::pair<const char*, Link> clickables[] = {
      {"Label3", Link::HomePage}, {"Image2", Link::HomePage}, {"Label4", Link::Mail}, {"Label2", Link::PartnerSite}};
  for (const auto& [name, link] : clickables) {
    if (QWidget* w = control<QWidget>(name)) {
      w->setProperty(kLinkProperty, int(link));
      w->setCursor(Qt::PointingHandCursor);
      w->installEventFilter(this);
    }
  }

  // About and VCD.
  onTrigger(control<QAction>("mnuabout"), this, [] { WindowRegistry::open<frmmmpiAbout>(); });
  onClick(control<QAbstractButton>("Command22"), this, [] { WindowRegistry::open<frmmmpiVcd>(); });
  onTrigger(control<QAction>("vcdplay"), this, [] { WindowRegistry::open<frmmmpiVcd>(); });

  // Background music.
  QTimer* watch = control<QTimer>("Timer1");
  if (!watch) {
    watch = new QTimer(this);
    watch->setInterval(1000);
  }
  music_->setWatchTimer(watch);
  music_->loadList(DataFolder::musicFolders());
  auto showCaption = [this] {
    if (command1_) command1_->setText(music_->toggleCaption());
  };
  showCaption();
  connect(music_, &BackgroundMusic::stateChanged, this, showCaption);
  onClick(command1_, this, [this] { music_->toggle(); });
  onTrigger(control<QAction>("pause"), this, [this] { music_->pause(); });
  onTrigger(control<QAction>("bgplay"), this, [this] { music_->PlayRandomPiece(); });
  onClick(control<QAbstractButton>("Command20"), this, [this] { music_->PlayRandomPiece(); });

  // MP3 player.
  if (text1_) text1_->setText(Settings::text(Settings::Key::HomePageUrl));
  for (const char* name : {"Command15", "Command21"})
    onClick(control<QAbstractButton>(name), this, [this] { chooseMp3(); });
  onTrigger(control<QAction>("mp3play"), this, [this] { chooseMp3(); });
  onClick(control<QAbstractButton>("Command16"), this, [this] { playMp3(); });
  onClick(control<QAbstractButton>("Command13"), this, [this] {
    if (text1_) text1_->setText(QStringLiteral("Pause return: ") + QString::number(mp3()->Pause()));
  });
  onClick(control<QAbstractButton>("Command14"), this, [this] {
    if (text1_) text1_->setText(QStringLiteral("Stop return: ") + QString::number(mp3()->Stop()));
  });
  // Only a move by the user seeks; the position reports set the bar without seeking.
  if (hscroll1_)
    connect(hscroll1_, &QAbstractSlider::actionTriggered, this,
            [this] { mp3()->Seek(hscroll1_->sliderPosition(), hscroll1_->sliderPosition()); });

  // Banner and animation.
  QTimer* tick = control<QTimer>("Timer2");
  if (!tick) {
    tick = new QTimer(this);
    tick->setInterval(20);
  }
  connect(tick, &QTimer::timeout, this, &MainWindowExtras::bannerTick);
  tick->start();
  if (auto* area = control<QLabel>("ShockwaveFlash1")) {
    movie_ = new QMovie(DataFolder::mediaFile(QStringLiteral("gg.gif")), QByteArray(), this);
    if (movie_->isValid()) {
      area->setScaledContents(true);
      area->setMovie(movie_);
      movie_->start();
    }
  }
}

void MainWindowExtras::chooseMp3() {
  const QString path = Dialogs::openFile(main_, QStringLiteral("打开"), mp3Dir_, QStringLiteral("MP3 Files(*.mp3)"));
  if (path.isEmpty()) return;
  mp3Dir_ = QFileInfo(path).absolutePath();
  const int status = mp3()->Open(path, QString());
  if (text1_) text1_->setText(QStringLiteral("Open return: ") + QString::number(status));
  // The displays start again for the new file, whether or not it can be played.
  if (hscroll1_) hscroll1_->setMaximum(0);
  showMp3Position(0);
}

void MainWindowExtras::playMp3() {
  const int status = mp3()->Play();
  if (text1_) text1_->setText(QStringLiteral("Play return: ") + QString::number(status));
  if (hscroll1_) hscroll1_->setMaximum(qMin(mp3()->Length(), 32767));
}

void MainWindowExtras::showMp3Position(qint32 unit) {
  const Mp3PositionTexts texts = mp3PositionTexts(unit, mp3()->Length(), mp3()->UnitDuration());
  if (text2_) text2_->setText(texts.position);
  if (text3_) text3_->setText(texts.elapsed);
  if (hscroll1_ && !hscroll1_->isSliderDown()) hscroll1_->setValue(unit);
}

void MainWindowExtras::findBanner() {
  if (!label6_[0]) label6_[0] = control<QLabel>("Label6_0");
  if (!label6_[1]) label6_[1] = control<QLabel>("Label6_1");
}

float MainWindowExtras::bannerWidth() const {
  const QLabel* l = label6_[0] ? label6_[0].data() : label6_[1].data();
  return l && l->parentWidget() ? float(l->parentWidget()->width()) : float(main_->width());
}

void MainWindowExtras::showBanner() {
  for (int i = 0; i < 2; ++i) {
    if (!label6_[i]) continue;
    label6_[i]->move(qRound(banner_[i].left), label6_[i]->y());
    label6_[i]->setProperty("tag", banner_[i].moving ? QStringLiteral("1") : QStringLiteral("0"));
  }
}

void MainWindowExtras::restartBanner() {
  findBanner();
  RestartBanner(banner_, bannerWidth());
  showBanner();
}

void MainWindowExtras::bannerTick() {
  for (int i = 0; i < 2; ++i)
    if (label6_[i]) banner_[i].width = float(label6_[i]->width());
  BannerTick(banner_, bannerWidth());
  showBanner();
}

void MainWindowExtras::unloading() {
  if (movie_) {
    movie_->stop();
    movie_->setFileName(DataFolder::mediaFile(QStringLiteral("gg.gif")));
  }
  music_->close();
}

bool MainWindowExtras::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    auto* w = qobject_cast<QWidget*>(watched);
    const QVariant link = watched->property(kLinkProperty);
    if (w && link.isValid() && mouse->button() == Qt::LeftButton && w->rect().contains(mouse->position().toPoint())) {
      openLink(Link(link.toInt()));
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}
