// The background-music device: standard MIDI files played by FluidSynth with a General MIDI sound font.
#pragma once

#include "gui/extras/MusicDevice.h"

#include <QString>
#include <vector>

struct _fluid_hashtable_t;
struct _fluid_synth_t;
struct _fluid_audio_driver_t;
struct _fluid_player_t;

class MidiPlayer : public MusicDevice {
 public:
  // driver: a FluidSynth audio driver name; "" tries PulseAudio, then ALSA.
  explicit MidiPlayer(const QString& soundFont, const QString& driver = {});
  ~MidiPlayer() override;
  MidiPlayer(const MidiPlayer&) = delete;
  MidiPlayer& operator=(const MidiPlayer&) = delete;

  // One piece is open at a time: playing another path closes the open one first; playing the open,
  // paused piece goes on from where it stopped. Without a sound device nothing plays (false).
  bool play(const QString& path) override;
  bool pause(const QString& path) override;
  bool close(const QString& path) override;  // closes the device, whatever piece is open
  bool isPlaying(const QString& path) const override;

  // Renders a MIDI file to memory (interleaved stereo floats) until it ends or maxSeconds have passed.
  static bool render(const QString& midiPath, const QString& soundFont, int sampleRate, double maxSeconds,
                     std::vector<float>* samples, QString* error);

 private:
  bool openDevice();
  void closePlayer();
  void closeAll();

  QString soundFont_, driverName_;
  _fluid_hashtable_t* settings_ = nullptr;
  _fluid_synth_t* synth_ = nullptr;
  _fluid_audio_driver_t* driver_ = nullptr;
  _fluid_player_t* player_ = nullptr;
  int fontId_ = -1;
  QString open_;
  bool paused_ = false;
};
