// The installed speech engine, and reading with the settings' voice, rate and volume.
#include "gui/kit/Speech.h"

#include "core/base/AccessSettings.h"

namespace Speech {
namespace {
Engine* g_engine = nullptr;
}

Notifier& notifier() {
  static Notifier n;
  return n;
}

void install(Engine* engine) { g_engine = engine; }
Engine* engine() { return g_engine; }

QString unavailableReason() {
  if (!g_engine) return QStringLiteral("本机没有可用的语音引擎，不能朗读题目。");
  return g_engine->unavailableReason();
}

void say(const QString& text) {
  if (!unavailableReason().isEmpty() || text.trimmed().isEmpty()) return;
  g_engine->say(text, AccessSettings::voice(), AccessSettings::rate(), AccessSettings::volume());
}

void stop() {
  if (g_engine) g_engine->stop();
}

}  // namespace Speech
