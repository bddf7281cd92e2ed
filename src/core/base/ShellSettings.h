// The texts of the main window that name the product and the publisher (settings with defaults).
#pragma once

#include <QString>

namespace ShellSettings {

QString mainWindowCaption();  // setting MainWindowCaption
QString bannerText();         // setting BannerText: the scrolling line of the bottom strip

}  // namespace ShellSettings
