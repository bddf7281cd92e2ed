// Link addresses and their opening.
#include "gui/extras/Links.h"

#include "core/base/ExtrasSettings.h"
#include "gui/kit/Desktop.h"
#include "gui/kit/Dialogs.h"

QUrl linkUrl(Link link) {
  switch (link) {
    case Link::HomePage:
      return QUrl(ExtrasSettings::homePageUrl());
    case Link::SoftwarePage:
      return QUrl(ExtrasSettings::softwarePageUrl());
    case Link::UpgradePage:
      return QUrl(ExtrasSettings::upgradePageUrl());
    case Link::Forum:
      return QUrl(ExtrasSettings::forumUrl());
    case Link::PartnerSite:
      return QUrl(ExtrasSettings::partnerSiteUrl());
    case Link::Mail:
      return QUrl(QStringLiteral("mailto:") + ExtrasSettings::contactMailAddress());
  }
  return {};
}

void openLink(Link link) { Desktop::openUrl(linkUrl(link)); }

void openUpgradePage(QWidget* parent) {
  Dialogs::message(parent, ExtrasSettings::upgradeMessage(), QStringLiteral("提示"), Dialogs::Icon::Information);
  openLink(Link::UpgradePage);
}
