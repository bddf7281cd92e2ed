// MP3 playing through Qt Multimedia.
#include "gui/extras/Mp3Play.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>
#include <cmath>

// Wraps a QMediaPlayer so that callers work in MP3 frame units and status numbers. Open() has to
// come first: it sets opened_, which the other commands check, and clears failed_, which a
// playback error sets. Times from the player are turned into units before they are signalled, and
// Seek() converts the other way. The backend is chosen through an environment variable, and a
// value already present there is kept.
void selectMediaBackend() {
  // The FFmpeg backend crashes without a sound device.
  if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "gstreamer");
}

Mp3PositionTexts mp3PositionTexts(qint32 position, qint32 length, float unitMs) {
  // With 26.12 ms per unit, position 100 gives 2612 ms and so "2 sec".
  const auto ms = static_cast<long long>(std::nearbyint(double(unitMs * float(position))));
  return {QString::number(position) + QStringLiteral(" of ") + QString::number(length),
          QString::number(ms / 1000) + QStringLiteral(" sec")};
}

namespace {
// Rounds to the nearest unit: 1000 ms ÷ 26.12 = 38.28, so 38.
qint32 unitsOf(qint64 ms) { return qint32(std::llround(double(ms) / double(kMp3UnitMs))); }
}  // namespace

Mp3Play::Mp3Play(QObject* parent) : QObject(parent) {
  selectMediaBackend();
  player_ = new QMediaPlayer(this);
  audio_ = new QAudioOutput(this);
  player_->setAudioOutput(audio_);
  connect(player_, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
    // Position changes caused by a seek or stop outside playback are not passed on.
    if (player_->playbackState() == QMediaPlayer::PlayingState) emit position(unitsOf(ms));
  });
  connect(player_, &QMediaPlayer::durationChanged, this, [this](qint64 ms) { emit lengthKnown(unitsOf(ms)); });
  connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
    if (status == QMediaPlayer::EndOfMedia) emit threadEnded();
  });
  connect(player_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString&) {
    if (error == QMediaPlayer::NoError) return;
    // Testing failed_ first lets a run of errors send threadEnded just once. An error while
    // stopped is only remembered, and the next Play() answers Unplayable.
    const bool wasPlaying = !failed_ && player_->playbackState() != QMediaPlayer::StoppedState;
    failed_ = true;
    if (wasPlaying) emit threadEnded();
  });
}

Mp3Play::~Mp3Play() { player_->stop(); }

int Mp3Play::Open(const QString& path, const QString&) {
  player_->stop();
  failed_ = false;
  opened_ = QFileInfo(path).isFile() && QFileInfo(path).isReadable();
  // A path that cannot be read clears the source, so the earlier file does not stay loaded.
  player_->setSource(opened_ ? QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()) : QUrl());
  return opened_ ? Done : NoFile;
}

int Mp3Play::Play() {
  if (!opened_) return NoFile;
  if (failed_) return Unplayable;
  player_->play();
  return Done;
}

int Mp3Play::Pause() {
  if (!opened_) return NoFile;
  player_->pause();
  return Done;
}

int Mp3Play::Stop() {
  if (!opened_) return NoFile;
  player_->stop();
  return Done;
}

qint32 Mp3Play::Length() const { return unitsOf(player_->duration()); }
float Mp3Play::UnitDuration() const { return kMp3UnitMs; }

void Mp3Play::Seek(qint32 from, qint32) {
  if (opened_) player_->setPosition(qint64(std::llround(double(from) * double(kMp3UnitMs))));
}
