// The large-print, contrast and read-aloud settings as numbers and switches, over the settings table.
#include "core/base/AccessSettings.h"

#include "core/base/Settings.h"

#include <algorithm>

namespace AccessSettings {
namespace {
using Settings::Key;

// Translates between the texts of the settings table and the switches, numbers and sizes used by
// the subject's windows. Nothing is cached: each getter reads the table again, so a stored change
// shows at the next call. A switch is on only for exactly "true".
bool on(Key key) { return Settings::text(key) == QLatin1String("true"); }
void set(Key key, bool value) { Settings::setText(key, value ? QStringLiteral("true") : QStringLiteral("false")); }
// Text that is not a number falls back to the key's default, and the result is clamped either way,
// so a stored 500 reads as volume 100.
int number(Key key, int low, int high) {
  bool ok = false;
  const int n = Settings::text(key).toInt(&ok);
  return std::clamp(ok ? n : Settings::defaultText(key).toInt(), low, high);
}
}  // namespace

Print itemPrint() {
  bool ok = false;
  const int n = Settings::text(Key::ItemPrint).toInt(&ok);
  // FullScreen is 0, the same value a failed toInt() returns, so without this test unreadable text
  // would mean the whole screen.
  if (ok)
    for (Print p : {Print::Large, Print::Larger, Print::FullScreen})
      if (n == int(p)) return p;
  return Print::Design;
}
void setItemPrint(Print print) { Settings::setText(Key::ItemPrint, QString::number(int(print))); }
double printFactor(Print print) { return int(print) / 100.0; }

bool highContrast() { return on(Key::HighContrast); }
void setHighContrast(bool value) { set(Key::HighContrast, value); }

bool readEveryItem() { return on(Key::ReadEveryItem); }
void setReadEveryItem(bool value) { set(Key::ReadEveryItem, value); }
QString voice() { return Settings::text(Key::SpeechVoice); }
void setVoice(const QString& name) { Settings::setText(Key::SpeechVoice, name); }
int rate() { return number(Key::SpeechRate, -10, 10); }
void setRate(int rate) { Settings::setText(Key::SpeechRate, QString::number(std::clamp(rate, -10, 10))); }
int volume() { return number(Key::SpeechVolume, 0, 100); }
void setVolume(int volume) { Settings::setText(Key::SpeechVolume, QString::number(std::clamp(volume, 0, 100))); }

}  // namespace AccessSettings
