// System-information viewer look-up.
#include "gui/extras/SysInfo.h"

#include "core/base/Settings.h"
#include "gui/kit/Desktop.h"

// Picks a system-information program and starts it: startSysInfoViewer() asks findSysInfoViewer(),
// which prefers the setting and otherwise tries these names in turn, so their order is the order
// of preference.
QStringList knownSysInfoViewers() {
  return {QStringLiteral("hardinfo"),
          QStringLiteral("hardinfo2"),
          QStringLiteral("kinfocenter"),
          QStringLiteral("gnome-system-monitor"),
          QStringLiteral("mate-system-monitor"),
          QStringLiteral("plasma-systemmonitor"),
          QStringLiteral("ksysguard"),
          QStringLiteral("xfce4-taskmanager"),
          QStringLiteral("lxtask")};
}

QString findSysInfoViewer() {
  const QString named = Settings::text(Settings::Key::SystemInfoViewer).trimmed();
  // A viewer named in the setting is returned without a search; a setting of blanks counts as
  // none.
  if (!named.isEmpty()) return named;
  for (const QString& name : knownSysInfoViewers()) {
    const QString path = Desktop::findProgram(name);
    if (!path.isEmpty()) return path;
  }
  return {};
}

bool startSysInfoViewer() {
  const QString viewer = findSysInfoViewer();
  return !viewer.isEmpty() && Desktop::startProgram(viewer);
}
