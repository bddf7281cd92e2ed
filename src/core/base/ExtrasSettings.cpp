// Read from the user's settings file each time, so an edited file takes effect without a rebuild.
#include "core/base/ExtrasSettings.h"

#include <QSettings>

namespace ExtrasSettings {
namespace {
// Looks up the addresses, texts and program names of the extras in the user's settings, each under
// its own key with a built-in default. A new QSettings object is made for every call and finds its
// file by the application's organisation and name, so these must be set before the first call. The
// default applies only when the key is absent; a key stored with an empty value gives an empty
// text.
QString value(const char* key, const QString& fallback) {
  return QSettings().value(QLatin1String(key), fallback).toString();
}
}  // namespace

QString homePageUrl() { return value("HomePageUrl", QStringLiteral("https://www.example.com/")); }
QString softwarePageUrl() { return value("SoftwarePageUrl", QStringLiteral("https://www.example.com/software/")); }
QString upgradePageUrl() { return value("UpgradePageUrl", QStringLiteral("https://www.example.com/upgrade/")); }
QString forumUrl() { return value("ForumUrl", QStringLiteral("https://www.example.com/forum/")); }
QString partnerSiteUrl() { return value("PartnerSiteUrl", QStringLiteral("https://www.example.org/")); }
QString contactMailAddress() { return value("ContactMailAddress", QStringLiteral("contact@example.com")); }
QString upgradeMessage() {
  return value("UpgradeMessage", QStringLiteral("欢迎访问本站网站，了解心理测评系列软件的最新升级信息！"));
}

QString applicationTitle() { return value("ApplicationTitle", QStringLiteral("MMPI-399 心理咨询工作台")); }
QString aboutProductLine() { return value("AboutProductLine", QStringLiteral("心理测评系列软件")); }
QString aboutVersionLine() { return value("AboutVersionLine", QStringLiteral("版本 0.1")); }
QString aboutPublisherLine() { return value("AboutPublisherLine", QStringLiteral("MMPI-399 心理咨询工作台开发组")); }
// The default is put together from homePageUrl(), so a changed HomePageUrl shows here too unless
// AboutWebLine is set itself.
QString aboutWebLine() { return value("AboutWebLine", QStringLiteral("网址：") + homePageUrl()); }
QString aboutMailLine() { return value("AboutMailLine", QStringLiteral("邮件：") + contactMailAddress()); }

QString systemInfoViewer() { return value("SystemInfoViewer", QString()); }
QString soundFont() { return value("SoundFont", QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2")); }
QString midiAudioDriver() { return value("MidiAudioDriver", QString()); }

}  // namespace ExtrasSettings
