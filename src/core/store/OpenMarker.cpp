// Marker files held with flock(): the kernel lets go of the lock when the process ends, however it
// ends, so a marker that can be locked is one whose process is gone.
#include "core/store/OpenMarker.h"

#include "core/base/Log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace OpenMarker {
namespace {
const QString kPrefix = QStringLiteral(".mmpi-open-");
// A marker is made under this name and renamed to its own once locked, so that no other process ever
// sees a marker of a running process unlocked.
const QString kMaking = QStringLiteral(".mmpi-opening-");

struct Held {
  QString dir;
  QString path;
  int fd = -1;
};
Held& held() {
  static Held h;
  return h;
}

// Made, locked, renamed to its name and synced with its folder; -1 when any step fails.
int makeMarker(const QString& making, const QString& path) {
  const QByteArray name = QFile::encodeName(making);
  const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
  bool ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::write(fd, pid.constData(), size_t(pid.size())) == pid.size() &&
            ::fsync(fd) == 0 && ::rename(name.constData(), QFile::encodeName(path).constData()) == 0;
  if (ok) {
    const int dirFd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_CLOEXEC);
    ok = dirFd >= 0 && ::fsync(dirFd) == 0;
    if (dirFd >= 0) ::close(dirFd);
  }
  if (!ok) {
    ::close(fd);
    ::unlink(name.constData());
    ::unlink(QFile::encodeName(path).constData());
    return -1;
  }
  return fd;
}

// True when no running process holds the marker.
bool leftBehind(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;  // removed in the meantime by its own process
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}
}  // namespace

QStringList take(const QString& dir, bool* unclean) {
  Held& h = held();
  const QString folder = QDir(dir).absolutePath();
  if (h.fd >= 0 && h.dir != folder) release();
  QStringList left;
  const QDir d(folder);
  for (const QString& name : d.entryList({kPrefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden)) {
    const QString path = d.filePath(name);
    if (path != h.path && leftBehind(path)) left << path;
  }
  // A marker its process never finished making (killed in between) is of no use to anyone.
  for (const QString& name : d.entryList({kMaking + QLatin1Char('*')}, QDir::Files | QDir::Hidden))
    if (leftBehind(d.filePath(name))) QFile::remove(d.filePath(name));
  bool mine = h.fd >= 0;
  if (!mine) {
    const QString id = QUuid::createUuid().toString(QUuid::Id128);
    const QString path = d.filePath(kPrefix + id);
    const int fd = makeMarker(d.filePath(kMaking + id), path);
    if (fd >= 0) {
      h = Held{folder, path, fd};
      mine = true;
    } else {
      qCWarning(lcCore) << "no open marker in" << folder << "- the databases get the full check";
    }
  }
  *unclean = !left.isEmpty() || !mine;
  return left;
}

void clear(const QStringList& left) {
  for (const QString& path : left) QFile::remove(path);
}

void release() {
  Held& h = held();
  if (h.fd < 0) return;
  ::unlink(QFile::encodeName(h.path).constData());
  ::close(h.fd);
  h = Held{};
}

bool isMarkerName(const QString& fileName) { return fileName.startsWith(kPrefix) || fileName.startsWith(kMaking); }

}  // namespace OpenMarker
