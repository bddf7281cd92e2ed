// Whole-or-nothing files under a temporary name, written with the system's calls so that every short
// write and its cause (a full disk above all) are seen.
#include "core/base/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>

namespace {
QString native(const QString& p) { return QDir::toNativeSeparators(p); }

QString tempPrefix(const QString& path) {
  const QFileInfo target(path);
  return QDir(target.absolutePath()).filePath(QLatin1Char('.') + target.fileName() + QStringLiteral(".mmpi-"));
}

bool syncFolder(const QString& dir) {
  const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}
}  // namespace

WholeFile::WholeFile(const QString& path) : path_(QFileInfo(path).absoluteFilePath()) {}

WholeFile::~WholeFile() { cancel(); }

QString WholeFile::cannotWrite(const QString& path, int err) {
  const QString kept = QFileInfo::exists(path) ? QStringLiteral("原有的文件未改动") : QStringLiteral("没有写出文件");
  if (err == ENOSPC || err == EDQUOT)
    return QStringLiteral("磁盘已满，无法写入文件 %1：%2。请腾出磁盘空间或换一个位置再试。").arg(native(path), kept);
  if (err == EACCES || err == EPERM || err == EROFS)
    return QStringLiteral("无法写入文件 %1：没有写入这个位置的权限，%2。").arg(native(path), kept);
  return QStringLiteral("无法写入文件 %1，%2。").arg(native(path), kept);
}

void WholeFile::removeLeftovers(const QString& path) {
  const QFileInfo prefix(tempPrefix(path));
  static const QRegularExpression tail(QStringLiteral("^(\\d{1,10})-[A-Za-z0-9]{6}$"));
  const QDir dir = prefix.absoluteDir();
  for (const QFileInfo& f : dir.entryInfoList({prefix.fileName() + QLatin1Char('*')},
                                              QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
    const QRegularExpressionMatch m = tail.match(f.fileName().mid(prefix.fileName().size()));
    if (!m.hasMatch() || f.ownerId() != ::geteuid()) continue;
    // A writer still at work keeps its file: only a process that is gone left one behind.
    const pid_t pid = pid_t(m.captured(1).toLongLong());
    if (pid <= 0 || (pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH)) QFile::remove(f.filePath());
  }
}

bool WholeFile::create(QString* error) {
  cancel();
  removeLeftovers(path_);
  QByteArray name = QFile::encodeName(tempPrefix(path_) + QString::number(::getpid()) + QStringLiteral("-XXXXXX"));
  // mkostemp makes the file 0600 whatever the umask.
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) {
    errno_ = errno;
    if (error) *error = cannotWrite(path_, errno_);
    return false;
  }
  temp_ = QFile::decodeName(name);
  errno_ = 0;
  QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
  return true;
}

qint64 WholeFile::writeData(const char* data, qint64 len) {
  if (fd_ < 0 || errno_ != 0) return -1;
  qint64 done = 0;
  while (done < len) {
    const ssize_t n = ::write(fd_, data + done, size_t(len - done));
    if (n > 0) {
      done += n;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // A write that stores nothing without an error only happens on a full device.
      errno_ = n < 0 ? errno : ENOSPC;
      setErrorString(cannotWrite(path_, errno_));
      return -1;
    }
  }
  return done;
}

bool WholeFile::commit(QString* error) {
  if (fd_ < 0) {
    if (error) *error = cannotWrite(path_, errno_);
    return false;
  }
  struct stat old {};
  if (::stat(QFile::encodeName(path_).constData(), &old) == 0 && ::fchmod(fd_, old.st_mode & 07777) != 0 && errno_ == 0)
    errno_ = errno;
  if (errno_ == 0 && ::fsync(fd_) != 0) errno_ = errno;
  if (::close(fd_) != 0 && errno_ == 0) errno_ = errno;
  fd_ = -1;
  QIODevice::close();
  if (errno_ == 0 && std::rename(QFile::encodeName(temp_).constData(), QFile::encodeName(path_).constData()) != 0)
    errno_ = errno;
  if (errno_ != 0) {
    const int err = errno_;
    cancel();
    errno_ = err;
    if (error) *error = cannotWrite(path_, err);
    return false;
  }
  temp_.clear();
  syncFolder(QFileInfo(path_).absolutePath());
  return true;
}

void WholeFile::cancel() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (isOpen()) QIODevice::close();
  if (!temp_.isEmpty()) ::unlink(QFile::encodeName(temp_).constData());
  temp_.clear();
}

bool WholeFile::writeAll(const QString& path, const QByteArray& bytes, QString* error) {
  WholeFile f(path);
  if (!f.create(error)) return false;
  if (f.QIODevice::write(bytes) != bytes.size()) {
    if (error) *error = cannotWrite(f.path_, f.errno_);
    return false;
  }
  return f.commit(error);
}

bool WholeFile::makePrivateFolder(const QString& dir) {
  if (!QDir().mkpath(dir)) return false;
  return ::chmod(QFile::encodeName(dir).constData(), 0700) == 0;
}

bool WholeFile::makePrivate(const QString& path) { return ::chmod(QFile::encodeName(path).constData(), 0600) == 0; }
