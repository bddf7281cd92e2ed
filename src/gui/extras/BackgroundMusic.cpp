// Background-music state and commands.
#include "gui/extras/BackgroundMusic.h"

#include "core/base/Settings.h"
#include "gui/extras/MidiPlayer.h"
#include "gui/extras/MusicList.h"

#include <QRandomGenerator>
#include <QTimer>
#include <cmath>

BackgroundMusic::BackgroundMusic(QObject* parent)
    : QObject(parent), random_([] { return float(QRandomGenerator::global()->generateDouble()); }) {}

BackgroundMusic::~BackgroundMusic() = default;

void BackgroundMusic::setDevice(std::unique_ptr<MusicDevice> device) { device_ = std::move(device); }
void BackgroundMusic::setRandom(std::function<float()> random) { random_ = std::move(random); }

void BackgroundMusic::setWatchTimer(QTimer* timer) {
  timer_ = timer;
  if (timer_) connect(timer_, &QTimer::timeout, this, &BackgroundMusic::watch, Qt::UniqueConnection);
}

void BackgroundMusic::loadList(const QString& folder) { list_ = findMusic(folder); }

void BackgroundMusic::loadList(const QStringList& folders) {
  list_.clear();
  for (const QString& folder : folders) list_ += findMusic(folder);
  if (list_.size() > kMaxMusicFiles) list_.resize(kMaxMusicFiles);
}

MusicDevice* BackgroundMusic::device() {
  if (!device_)
    device_ = std::make_unique<MidiPlayer>(Settings::text(Settings::Key::SoundFont),
                                           Settings::text(Settings::Key::MidiAudioDriver));
  return device_.get();
}

void BackgroundMusic::setOn(bool on) {
  if (timer_) {
    if (on)
      timer_->start();
    else
      timer_->stop();
  }
  if (on == on_) return;
  on_ = on;
  emit stateChanged(on_);
}

void BackgroundMusic::PlayRandomPiece() {
  float r = random_();
  if (!(r >= 0.0f && r < 1.0f)) r = 0.0f;
  const int index = int(std::floor(float(musicCount()) * r));  // 0-based: 0 .. count - 1
  current_ = index < musicCount() ? list_.at(index) : QString();
  setOn(device()->play(current_));
}

void BackgroundMusic::pause() {
  if (!on_) return;
  device()->pause(current_);
  setOn(false);
}

void BackgroundMusic::toggle() {
  if (on_)
    pause();
  else
    PlayRandomPiece();
}

void BackgroundMusic::close() {
  if (timer_) timer_->stop();
  if (device_) device_->close(current_);
  if (on_) {
    on_ = false;
    emit stateChanged(false);
  }
}

void BackgroundMusic::watch() {
  if (on_ && !device()->isPlaying(current_)) PlayRandomPiece();
}

QString BackgroundMusic::toggleCaption() const { return on_ ? QStringLiteral("暂  停") : QStringLiteral("播  放"); }
