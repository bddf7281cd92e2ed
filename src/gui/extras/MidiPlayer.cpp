// FluidSynth behind the background-music device. FluidSynth's own log is silenced: a machine without
// a sound device is normal here and must show nothing.
#include "gui/extras/MidiPlayer.h"

#include <fluidsynth.h>
#include <QFileInfo>

namespace {
// Plays one MIDI file at a time through a FluidSynth chain of settings, synthesizer, audio driver
// and player, and can also render a file to memory without a driver. play() builds the device when
// it is first needed and keeps it between pieces, so a change of piece replaces just the player,
// while close() and the destructor tear the whole chain down. The path in open_ together with
// paused_ decides whether a command concerns the current piece. The parts are freed in the reverse
// of the order they are made, because each one uses those made before it.
void silenceFluidSynth() {
  static const bool done = [] {
    for (int level = 0; level < LAST_LOG_LEVEL; ++level) fluid_set_log_function(level, nullptr, nullptr);
    return true;
  }();
  (void)done;
}

// Empty paths, folders and missing files are turned down before FluidSynth is asked; it then looks
// at the content, not at the file name's ending.
bool isMidiFile(const QString& path) {
  return !path.isEmpty() && QFileInfo(path).isFile() && fluid_is_midifile(QFile::encodeName(path).constData());
}
}  // namespace

MidiPlayer::MidiPlayer(const QString& soundFont, const QString& driver) : soundFont_(soundFont), driverName_(driver) {
  silenceFluidSynth();
}

MidiPlayer::~MidiPlayer() { closeAll(); }

bool MidiPlayer::openDevice() {
  // Each failure below goes through closeAll(), so a driver that is set on entry means a complete
  // device with its sound font loaded.
  if (driver_) return true;
  if (!QFileInfo(soundFont_).isReadable()) return false;
  settings_ = new_fluid_settings();
  synth_ = settings_ ? new_fluid_synth(settings_) : nullptr;
  if (!synth_) {
    closeAll();
    return false;
  }
  const QStringList drivers = driverName_.isEmpty() ? QStringList{QStringLiteral("pulseaudio"), QStringLiteral("alsa")}
                                                    : QStringList{driverName_};
  // The first driver that starts wins; a name that is refused or cannot start leaves driver_ null
  // and the next one is tried.
  for (const QString& name : drivers) {
    if (fluid_settings_setstr(settings_, "audio.driver", name.toLatin1().constData()) != FLUID_OK) continue;
    driver_ = new_fluid_audio_driver(settings_, synth_);
    if (driver_) break;
  }
  // The font is read only once a driver runs, so a machine without sound skips that work. The 1
  // makes the channels take their instruments from the new font.
  if (driver_) fontId_ = fluid_synth_sfload(synth_, QFile::encodeName(soundFont_).constData(), 1);
  if (!driver_ || fontId_ == FLUID_FAILED) {
    closeAll();
    return false;
  }
  return true;
}

void MidiPlayer::closePlayer() {
  if (player_) {
    fluid_player_stop(player_);
    delete_fluid_player(player_);
    player_ = nullptr;
  }
  // The driver keeps running between pieces, so notes still held would ring on; -1 means all
  // channels.
  if (synth_) fluid_synth_all_sounds_off(synth_, -1);
  open_.clear();
  paused_ = false;
}

// Also cleans up a half-built device, hence the null checks. The driver goes before the
// synthesizer because it pulls its samples from it, and the pointers are reset so that a second
// call does nothing.
void MidiPlayer::closeAll() {
  closePlayer();
  if (driver_) delete_fluid_audio_driver(driver_);
  if (synth_) delete_fluid_synth(synth_);
  if (settings_) delete_fluid_settings(settings_);
  driver_ = nullptr;
  synth_ = nullptr;
  settings_ = nullptr;
  fontId_ = -1;
}

bool MidiPlayer::play(const QString& path) {
  if (!isMidiFile(path)) return false;
  // The player was kept by pause(), so starting it again goes on from the same place.
  if (player_ && path == open_ && paused_) {
    paused_ = false;
    return fluid_player_play(player_) == FLUID_OK;
  }
  // A piece that has run to its end is not PLAYING, so it falls through, gets a new player and
  // starts from the beginning.
  if (player_ && path == open_ && fluid_player_get_status(player_) == FLUID_PLAYER_PLAYING) return true;
  closePlayer();
  if (!openDevice()) return false;
  player_ = new_fluid_player(synth_);
  if (!player_ || fluid_player_add(player_, QFile::encodeName(path).constData()) != FLUID_OK ||
      fluid_player_play(player_) != FLUID_OK) {
    closePlayer();
    return false;
  }
  // Set only on success: after a failure open_ stays empty from closePlayer().
  open_ = path;
  return true;
}

bool MidiPlayer::pause(const QString& path) {
  if (!player_ || path != open_) return false;
  fluid_player_stop(player_);
  // Stopping the player sends no note-offs, so held notes are released here.
  fluid_synth_all_notes_off(synth_, -1);
  paused_ = true;
  return true;
}

bool MidiPlayer::close(const QString& path) {
  // There is one device: whatever is open is closed, so that no exit path leaves music playing.
  const bool wasOpen = player_ && path == open_;
  closeAll();
  return wasOpen;
}

bool MidiPlayer::isPlaying(const QString& path) const {
  return player_ && !paused_ && path == open_ && fluid_player_get_status(player_) == FLUID_PLAYER_PLAYING;
}

bool MidiPlayer::render(const QString& midiPath, const QString& soundFont, int sampleRate, double maxSeconds,
                        std::vector<float>* samples, QString* error) {
  silenceFluidSynth();
  samples->clear();
  auto fail = [error](const QString& text) {
    if (error) *error = text;
    return false;
  };
  if (!isMidiFile(midiPath)) return fail(QStringLiteral("不是MIDI文件：%1").arg(midiPath));
  fluid_settings_t* settings = new_fluid_settings();
  fluid_settings_setnum(settings, "synth.sample-rate", sampleRate);
  // The player advances by the samples rendered instead of the system clock, so rendering need not
  // take the piece's real duration.
  fluid_settings_setstr(settings, "player.timing-source", "sample");
  fluid_synth_t* synth = new_fluid_synth(settings);
  bool ok = synth && fluid_synth_sfload(synth, QFile::encodeName(soundFont).constData(), 1) != FLUID_FAILED;
  if (!ok) {
    if (synth) delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return fail(QStringLiteral("无法载入音色库：%1").arg(soundFont));
  }
  fluid_player_t* player = new_fluid_player(synth);
  ok = player && fluid_player_add(player, QFile::encodeName(midiPath).constData()) == FLUID_OK &&
       fluid_player_play(player) == FLUID_OK;
  if (ok) {
    constexpr int kBlock = 512;
    float left[kBlock], right[kBlock];
    const long long limit = static_cast<long long>(maxSeconds * sampleRate);
    // The limit counts stereo frames but is checked per block, so the result may run over it: 1
    // second at 44100 Hz takes 87 blocks, 44544 frames or 89088 floats.
    for (long long done = 0; done < limit && fluid_player_get_status(player) == FLUID_PLAYER_PLAYING; done += kBlock) {
      fluid_synth_write_float(synth, kBlock, left, 0, 1, right, 0, 1);
      for (int i = 0; i < kBlock; ++i) {
        samples->push_back(left[i]);
        samples->push_back(right[i]);
      }
    }
  }
  if (player) {
    fluid_player_stop(player);
    delete_fluid_player(player);
  }
  delete_fluid_synth(synth);
  delete_fluid_settings(settings);
  if (!ok) return fail(QStringLiteral("无法播放MIDI文件：%1").arg(midiPath));
  return true;
}
