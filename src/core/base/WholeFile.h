// A file that appears whole or not at all, private to its owner: every writer of an export, a PDF or
// a file of the data folder goes through it.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

// Written under a temporary name beside the target (".NAME.mmpi-PID-XXXXXX", mode 0600), every write
// checked, synced and renamed over the target at commit. A file never committed is removed; one left by
// a writer that was killed is removed by the next writer of the same target. A new target is 0600; a
// target that exists keeps its mode (the owner chose it).
class WholeFile : public QIODevice {
 public:
  explicit WholeFile(const QString& path);
  ~WholeFile() override;

  // Creates the temporary file (and removes what killed writers of this target left). False with a
  // Chinese message naming the target.
  bool create(QString* error);
  // Syncs the file and puts it in place. False with a Chinese message (a full disk said as such); the
  // target is then as it was.
  bool commit(QString* error);
  // Removes the temporary file; the target stays as it was.
  void cancel();

  // The temporary file, for a library that writes a file by its name (create() made it, empty).
  QString temporaryPath() const { return temp_; }
  // True once a write failed; commit() then refuses.
  bool failed() const { return errno_ != 0; }

  // The message for a file that could not be written: "磁盘已满" when errno says so, and whether the
  // old file was kept.
  static QString cannotWrite(const QString& path, int err);
  // Whole bytes at once; false with the message.
  static bool writeAll(const QString& path, const QByteArray& bytes, QString* error);
  // Removes the temporary files of earlier writers of `path` that were killed (their process is gone).
  static void removeLeftovers(const QString& path);

  // A folder of the program's own (the data folder, a backup folder): made when missing, 0700.
  static bool makePrivateFolder(const QString& dir);
  // A file the program wrote by other means (a copy, SQLite, pg_dump): 0600.
  static bool makePrivate(const QString& path);

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 len) override;

 private:
  QString path_;
  QString temp_;
  int fd_ = -1;
  int errno_ = 0;
};
