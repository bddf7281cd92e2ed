// Read from the user's settings file; the defaults name this program only.
#include "core/base/ShellSettings.h"

#include <QSettings>

namespace ShellSettings {
namespace {
QString value(const char* key, const QString& fallback) {
  return QSettings().value(QLatin1String(key), fallback).toString();
}
}  // namespace

QString mainWindowCaption() {
  return value("MainWindowCaption", QStringLiteral("心理测评系列软件——明尼苏达多相人格测定（MMPI-399）心理咨询工作台"));
}

QString bannerText() {
  return value(
      "BannerText",
      QStringLiteral("心理测评 · 心理咨询 · 心理培训 —— 欢迎使用明尼苏达多相人格测定（MMPI-399）心理咨询工作台"));
}

}  // namespace ShellSettings
