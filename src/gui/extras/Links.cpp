// Link addresses and their opening.
#include "gui/extras/Links.h"

#include "core/base/Settings.h"
#include "gui/kit/Desktop.h"
#include "gui/kit/Dialogs.h"

QUrl linkUrl(Link link) {
  switch (link) {
    case Link::HomePage:
      return QUrl(Settings::text(Settings::Key::HomePageUrl));
    case Link::SoftwarePage:
      return QUrl(Settings::text(Settings::Key::SoftwarePageUrl));
    case Link::UpgradePage:
      return QUrl(Settings::text(Settings::Key::UpgradePageUrl));
    case Link::Forum:
      return QUrl(Settings::text(Settings::Key::ForumUrl));
    case Link::PartnerSite:
      return QUrl(Settings::text(Settings::Key::PartnerSiteUrl));
    case Link::Mail:
      return QUrl(QStringLiteral("mailto:") + Settings::text(Settings::Key::ContactMailAddress));
  }
  return {};
}

void openLink(Link link) { Desktop::openUrl(linkUrl(link)); }

void openUpgradePage(QWidget* parent) {
  Dialogs::message(parent, Settings::text(Settings::Key::UpgradeMessage), QStringLiteral("提示"),
                   Dialogs::Icon::Information);
  openLink(Link::UpgradePage);
}
