// Help page paths.
#include "gui/extras/HelpPages.h"

#include "core/store/DataFolder.h"

#include <QDir>
#include <QFileInfo>

QString helpIndexFile(const QString& dataFolder) {
  const bool endsInSeparator = dataFolder.endsWith(QLatin1Char('/')) || dataFolder.endsWith(QDir::separator());
  return dataFolder + (endsInSeparator ? QString() : QStringLiteral("/")) + QStringLiteral("help/index.html");
}

QUrl helpStartPage() {
  const QString index = helpIndexFile(DataFolder::path());
  if (QFileInfo(index).isReadable()) return QUrl::fromLocalFile(index);
  return QUrl(QStringLiteral("qrc:/shipped/help/index.html"));
}
