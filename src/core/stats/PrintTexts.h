// The page texts of the statistics printout: settings with defaults of our own.
#pragma once

#include <QString>

namespace StatsPrint {

QString webAddress();   // HomePageUrl
QString creditLine();   // PublisherName followed by 出品, one blank between every two characters
QString mailAddress();  // ContactMailAddress

// "示例" → "示 例 出 品"
QString spacedCredit(const QString& publisher);

}  // namespace StatsPrint
