// The device the background music is played on, driven by path like a media control interface.
#pragma once

#include <QString>

class MusicDevice {
 public:
  virtual ~MusicDevice() = default;
  // Each answers whether the command was carried out.
  virtual bool play(const QString& path) = 0;
  virtual bool pause(const QString& path) = 0;
  virtual bool close(const QString& path) = 0;
  // True while the piece at this path is open and still playing (not paused, not finished).
  virtual bool isPlaying(const QString& path) const = 0;
};
