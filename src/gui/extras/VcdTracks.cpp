// Video CD track listing.
#include "gui/extras/VcdTracks.h"

#include <QDir>
#include <QFileInfo>

// Finds the playable files of a folder: vcdTracks() steps into an MPEGAV subfolder if there is
// one, then keeps the readable files whose suffix passes this test.
bool isVcdFileName(const QString& name) {
  const QString suffix = QFileInfo(name).suffix().toLower();
  return suffix == QLatin1String("dat") || suffix == QLatin1String("mpg") || suffix == QLatin1String("mpeg") ||
         suffix == QLatin1String("mp4");
}

QStringList vcdTracks(const QString& folder) {
  QDir dir(folder);
  for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    if (sub.compare(QLatin1String("MPEGAV"), Qt::CaseInsensitive) == 0) {
      // Moves dir itself, so both the listing and the full paths below refer to the subfolder.
      dir.cd(sub);
      break;
    }
  }
  QStringList tracks;
  for (const QString& name : dir.entryList(QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase))
    if (isVcdFileName(name)) tracks.append(dir.filePath(name));
  return tracks;
}
