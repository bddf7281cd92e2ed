// The publisher's pages and mail address, handed to the desktop.
#pragma once

#include <QUrl>

class QWidget;

enum class Link { HomePage, SoftwarePage, UpgradePage, Forum, PartnerSite, Mail };

// The address of a link from the settings; the mail link as a "mailto:" address.
QUrl linkUrl(Link link);
// Opens it with the user's browser or mail program; what the desktop answers is not looked at.
void openLink(Link link);
// The "提示" box inviting the user to the upgrade page, then the page.
void openUpgradePage(QWidget* parent);
