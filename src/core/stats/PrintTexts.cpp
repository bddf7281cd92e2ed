// Read from the user's settings file each time, so an edited file takes effect at the next rendering.
#include "core/stats/PrintTexts.h"

#include "core/base/Settings.h"

#include <QStringList>

namespace StatsPrint {
QString webAddress() { return Settings::text(Settings::Key::HomePageUrl); }
QString creditLine() { return spacedCredit(Settings::text(Settings::Key::PublisherName)); }
QString mailAddress() { return Settings::text(Settings::Key::ContactMailAddress); }

QString spacedCredit(const QString& publisher) {
  QStringList chars;
  for (char32_t c : QString(publisher + QStringLiteral("出品")).toUcs4())
    if (!QChar::isSpace(c)) chars << QString::fromUcs4(&c, 1);
  return chars.join(QLatin1Char(' '));
}

}  // namespace StatsPrint
