// The background music of the main window: the list of pieces, the random choice, the on/off state
// behind the toolbar button, and the watch that follows a finished piece with another.
#pragma once

#include "gui/extras/MusicDevice.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class QTimer;

class BackgroundMusic : public QObject {
  Q_OBJECT

 public:
  // The device is made on first use (the FluidSynth player over the sound font of the settings).
  explicit BackgroundMusic(QObject* parent = nullptr);
  ~BackgroundMusic() override;

  void setDevice(std::unique_ptr<MusicDevice> device);
  // r in [0, 1); the default draws from the system's generator.
  void setRandom(std::function<float()> random);
  // The 1000 ms watch timer; started when a piece starts, stopped when it fails or is paused.
  void setWatchTimer(QTimer* timer);

  void loadList(const QString& folder);
  // The music of several folders, in their order (the user's own first), up to kMaxMusicFiles.
  void loadList(const QStringList& folders);
  const QStringList& musicList() const { return list_; }
  int musicCount() const { return int(list_.size()); }
  QString currentPiece() const { return current_; }
  bool isOn() const { return on_; }

  // A piece drawn at random is played; with no music the path is empty and nothing plays.
  void PlayRandomPiece();
  // The menu's pause: only while music plays.
  void pause();
  // The toolbar button: starts a random piece while off, pauses while on.
  void toggle();
  // Every exit path.
  void close();
  // The watch: a piece that has ended is followed by another while the music is on.
  void watch();

  // What the toolbar button shows: what a press does.
  QString toggleCaption() const;

 signals:
  void stateChanged(bool on);

 private:
  MusicDevice* device();
  void setOn(bool on);

  std::unique_ptr<MusicDevice> device_;
  std::function<float()> random_;
  QPointer<QTimer> timer_;
  QStringList list_;
  QString current_;
  bool on_ = false;
};
