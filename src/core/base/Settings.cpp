// The table of settings keys and defaults; the defaults name this program only.
#include "core/base/Settings.h"

#include "MmpiVersion.h"

#include <QSettings>
#include <array>

namespace Settings {
namespace {
struct Entry {
  Key key;
  const char* name;
  const char* fallback;
};

constexpr std::array kTable{
    Entry{Key::MainWindowCaption, "MainWindowCaption",
          "心理测评系列软件——明尼苏达多相人格测定（MMPI-399）心理咨询工作台"},
    Entry{Key::BannerText, "BannerText",
          "心理测评 · 心理咨询 · 心理培训 —— 欢迎使用明尼苏达多相人格测定（MMPI-399）心理咨询工作台"},
    Entry{Key::HomePageUrl, "HomePageUrl", "https://www.example.com/"},
    Entry{Key::SoftwarePageUrl, "SoftwarePageUrl", "https://www.example.com/software/"},
    Entry{Key::UpgradePageUrl, "UpgradePageUrl", "https://www.example.com/upgrade/"},
    Entry{Key::ForumUrl, "ForumUrl", "https://www.example.com/forum/"},
    Entry{Key::PartnerSiteUrl, "PartnerSiteUrl", "https://www.example.org/"},
    Entry{Key::ContactMailAddress, "ContactMailAddress", "contact@example.com"},
    Entry{Key::UpgradeMessage, "UpgradeMessage", "欢迎访问本站网站，了解心理测评系列软件的最新升级信息！"},
    Entry{Key::PublisherName, "PublisherName", "心理咨询工作台开发组"},
    Entry{Key::ApplicationTitle, "ApplicationTitle", "MMPI-399 心理咨询工作台"},
    Entry{Key::AboutProductLine, "AboutProductLine", "心理测评系列软件"},
    Entry{Key::AboutVersionLine, "AboutVersionLine", nullptr},
    Entry{Key::AboutPublisherLine, "AboutPublisherLine", "MMPI-399 心理咨询工作台开发组"},
    Entry{Key::AboutWebLine, "AboutWebLine", nullptr},
    Entry{Key::AboutMailLine, "AboutMailLine", nullptr},
    Entry{Key::SystemInfoViewer, "SystemInfoViewer", ""},
    Entry{Key::SoundFont, "SoundFont", "/usr/share/sounds/sf2/TimGM6mb.sf2"},
    Entry{Key::MidiAudioDriver, "MidiAudioDriver", ""},
    Entry{Key::ScreeningThreshold, "ScreeningThreshold", "70"},
    Entry{Key::LocalNormSet, "LocalNormSet", ""},
    Entry{Key::PaperClerk, "PaperClerk", ""},
    Entry{Key::ItemPrint, "ItemPrint", "100"},
    Entry{Key::HighContrast, "HighContrast", "false"},
    Entry{Key::ReadEveryItem, "ReadEveryItem", "false"},
    Entry{Key::SpeechVoice, "SpeechVoice", ""},
    // A little slower than speech, for subjects who read poorly.
    Entry{Key::SpeechRate, "SpeechRate", "-2"},
    Entry{Key::SpeechVolume, "SpeechVolume", "80"},
    Entry{Key::FkUpperBound, "FkUpperBound", "9"},
    Entry{Key::FkLowerBound, "FkLowerBound", "-9"},
    Entry{Key::IdleLockMinutes, "IdleLockMinutes", "10"},
    Entry{Key::SittingPort, "SittingPort", "8399"},
    Entry{Key::SittingHttps, "SittingHttps", "false"},
    Entry{Key::SubjectLock, "SubjectLock", ""},
    Entry{Key::SubjectMode, "SubjectMode", ""},
    Entry{Key::ConsentNotice, "ConsentNotice", ""},
    Entry{Key::ConsentNoticeVersion, "ConsentNoticeVersion", "1"},
    Entry{Key::RetentionYears, "RetentionYears", ""},
    Entry{Key::RetentionAction, "RetentionAction", "pseudonymise"},
};

const Entry& entry(Key key) {
  for (const Entry& e : kTable)
    if (e.key == key) return e;
  Q_UNREACHABLE();
}
}  // namespace

QString name(Key key) { return QLatin1String(entry(key).name); }

QString defaultText(Key key) {
  if (key == Key::AboutVersionLine) return QStringLiteral("版本 ") + QLatin1String(kMmpiVersion);
  if (key == Key::AboutWebLine) return QStringLiteral("网址：") + text(Key::HomePageUrl);
  if (key == Key::AboutMailLine) return QStringLiteral("邮件：") + text(Key::ContactMailAddress);
  return QString::fromUtf8(entry(key).fallback);
}

QString text(Key key) { return QSettings().value(name(key), defaultText(key)).toString(); }

void setText(Key key, const QString& value) { QSettings().setValue(name(key), value); }

}  // namespace Settings
