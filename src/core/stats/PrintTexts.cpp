// Read from the user's settings file each time, so an edited file takes effect at the next rendering.
#include "core/stats/PrintTexts.h"

#include <QSettings>
#include <QStringList>

namespace StatsPrint {
namespace {
QString value(const char* key, const QString& fallback) {
  return QSettings().value(QLatin1String(key), fallback).toString();
}
}  // namespace

QString webAddress() { return value("HomePageUrl", QStringLiteral("https://www.example.com/")); }
QString creditLine() { return spacedCredit(value("PublisherName", QStringLiteral("心理咨询工作台开发组"))); }
QString mailAddress() { return value("ContactMailAddress", QStringLiteral("contact@example.com")); }

QString spacedCredit(const QString& publisher) {
  QStringList chars;
  for (char32_t c : QString(publisher + QStringLiteral("出品")).toUcs4())
    if (!QChar::isSpace(c)) chars << QString::fromUcs4(&c, 1);
  return chars.join(QLatin1Char(' '));
}

}  // namespace StatsPrint
