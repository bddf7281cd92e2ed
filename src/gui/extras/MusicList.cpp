// Finding the background music.
#include "gui/extras/MusicList.h"

#include <QDir>

// Lists a folder's music files by comparing the last three characters of each name, so "Mid" is
// refused while a name without a dot can pass, and stops at the limit.
bool isMusicFileName(const QString& name) {
  const QString tail = name.right(3);
  return tail == QLatin1String("MID") || tail == QLatin1String("mid") || tail == QLatin1String("RMI") ||
         tail == QLatin1String("rmi");
}

QStringList findMusic(const QString& folder) {
  QStringList list;
  const QDir dir(folder);
  for (const QString& name : dir.entryList(QDir::Files, QDir::Unsorted)) {
    if (list.size() >= kMaxMusicFiles) break;
    if (isMusicFileName(name)) list.append(dir.filePath(name));
  }
  return list;
}
