// Help page paths.
#include "gui/extras/HelpPages.h"

#include "core/store/DataFolder.h"

#include <QDir>
#include <QFileInfo>

QString helpIndexFile(const QString& dataFolder) {
  const bool endsInSeparator = dataFolder.endsWith(QLatin1Char('/')) || dataFolder.endsWith(QDir::separator());
  return dataFolder + (endsInSeparator ? QString() : QStringLiteral("/")) + QStringLiteral("help/index.html");
}

QUrl helpStartPage() { return QUrl::fromLocalFile(QDir(DataFolder::helpDir()).filePath(QStringLiteral("index.html"))); }
