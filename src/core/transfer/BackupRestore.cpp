// Backups by VACUUM INTO on the program's own connection: one read transaction, so the copy is a
// consistent snapshot even while other windows write, and a single self-contained file.
#include "core/transfer/BackupRestore.h"

#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace BackupRestore {
namespace {

QString stamp(const QDateTime& now) { return now.toString(QStringLiteral("yyyyMMdd-HHmmss")); }

// A path that does not exist yet: base, or base-2, base-3 ...
QString freshPath(const QString& base) {
  QString p = base;
  for (int i = 2; QFileInfo::exists(p); ++i) p = base + QStringLiteral("-%1").arg(i);
  return p;
}

bool syncFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadWrite)) return false;
#ifdef Q_OS_UNIX
  return ::fsync(f.handle()) == 0;
#else
  return f.flush();
#endif
}

QString nativePath(const QString& p) { return QDir::toNativeSeparators(p); }

bool isRecords(const QString& name) { return name == QLatin1String("testdb.db"); }

// Opens a copy on a private connection (never the shared one of the live file) and checks it.
bool checkCopy(const QString& path, const QString& name, QString* error) {
  const QString connection = QStringLiteral("mmpi-restore-check-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  bool ok = false;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(path);
    if (!db.open()) {
      *error = QStringLiteral("备份中的 %1 无法打开：%2").arg(name, Db::describe(db.lastError()));
    } else {
      QSqlQuery q(db);
      if (!q.exec(QStringLiteral("PRAGMA integrity_check"))) {
        *error = QStringLiteral("备份中的 %1 已损坏或不是数据库文件。%2").arg(name, Db::engineLine(q.lastError()));
      } else if (!q.next() || q.value(0).toString() != QLatin1String("ok")) {
        *error = QStringLiteral("备份中的 %1 已损坏（完整性检查：%2）。").arg(name, q.value(0).toString());
      } else {
        q = QSqlQuery();
        QString why;
        ok = isRecords(name) ? Schema::checkRecordsDb(db, name, &why) : Schema::checkKeyDb(db, name, &why);
        if (!ok) *error = QStringLiteral("备份中的 %1 不是本系统的数据库：%2").arg(name, why);
      }
      q = QSqlQuery();
      db.close();
    }
  }
  QSqlDatabase::removeDatabase(connection);
  return ok;
}

void removeWithCompanions(const QString& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) QFile::remove(path + QLatin1String(suffix));
}

}  // namespace

QStringList fileNames() { return {QStringLiteral("testdb.db"), QStringLiteral("db2.db")}; }

bool backup(const QString& parent, QString* folder, QString* error, const QDateTime& now) {
  if (parent.isEmpty() || !QFileInfo(parent).isDir()) {
    *error = QStringLiteral("找不到文件夹 %1。").arg(nativePath(parent));
    return false;
  }
  const QString dir = freshPath(QDir(parent).filePath(QStringLiteral("MMPI备份-") + stamp(now)));
  if (!QDir().mkpath(dir)) {
    *error = QStringLiteral("无法在 %1 中建立备份文件夹。").arg(nativePath(parent));
    return false;
  }
  auto fail = [&](const QString& message) {
    QDir(dir).removeRecursively();
    *error = message;
    return false;
  };
  for (const QString& name : fileNames()) {
    const QString live = DataFolder::file(name);
    QString why;
    QSqlDatabase db = Db::open(live, Db::Kind::Ours, &why);
    if (!db.isValid()) return fail(why);
    const QString part = QDir(dir).filePath(name + QStringLiteral(".part"));
    QSqlQuery q(db);
    q.prepare(QStringLiteral("VACUUM INTO ?"));
    q.addBindValue(part);
    if (!q.exec()) return fail(QStringLiteral("无法复制 %1：%2").arg(name, Db::describe(q.lastError())));
    // SQLite does not sync the file VACUUM INTO writes.
    if (!syncFile(part) || !QFile::rename(part, QDir(dir).filePath(name)))
      return fail(QStringLiteral("无法写入备份文件 %1。").arg(nativePath(QDir(dir).filePath(name))));
  }
  *folder = dir;
  return true;
}

namespace {
// Copies each backup file next to its live file and checks the copy: what is checked is what is put in.
bool stage(const QString& folder, QStringList* staged, QString* error) {
  const QString from = QFileInfo(folder).canonicalFilePath();
  if (from.isEmpty() || !QFileInfo(folder).isDir()) {
    *error = QStringLiteral("找不到文件夹 %1。").arg(nativePath(folder));
    return false;
  }
  if (from == QFileInfo(DataFolder::path()).canonicalFilePath()) {
    *error = QStringLiteral("所选的是程序正在使用的数据文件夹，请选择一个备份文件夹。");
    return false;
  }
  for (const QString& name : fileNames()) {
    const QString copy = QDir(folder).filePath(name);
    if (!QFileInfo(copy).isFile()) {
      *error = QStringLiteral("文件夹 %1 中没有备份文件 %2。").arg(nativePath(folder), name);
      return false;
    }
  }
  for (const QString& name : fileNames()) {
    const QString part = DataFolder::file(name + QStringLiteral(".restore-part"));
    removeWithCompanions(part);
    staged->append(part);
    if (!QFile::copy(QDir(folder).filePath(name), part) || !syncFile(part)) {
      *error = QStringLiteral("无法把备份文件 %1 复制到数据文件夹。").arg(name);
      return false;
    }
    QFile(part).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    if (!checkCopy(part, name, error)) return false;
  }
  return true;
}
}  // namespace

bool check(const QString& folder, QString* error) {
  QStringList staged;
  const bool ok = stage(folder, &staged, error);
  for (const QString& p : staged) removeWithCompanions(p);
  return ok;
}

bool restore(const QString& folder, QStringList* kept, QString* error, const QDateTime& now) {
  QStringList staged;
  if (!stage(folder, &staged, error)) {
    for (const QString& p : staged) removeWithCompanions(p);
    return false;
  }
  const QStringList names = fileNames();
  for (const QString& name : names) Db::close(DataFolder::file(name));
  // Closing the last connection folds the journal into the database and removes it. A journal that
  // stays means another program still has the file open: it would go on writing into the replaced file.
  for (const QString& name : names) {
    if (QFileInfo::exists(DataFolder::file(name) + QStringLiteral("-wal"))) {
      for (const QString& p : staged) removeWithCompanions(p);
      *error = QStringLiteral("%1 正被另一个程序（例如 mmpi-tool）使用，请先关闭那个程序再恢复。").arg(name);
      return false;
    }
  }

  // Every rename done, to undo them in reverse order should a later one fail.
  QList<std::pair<QString, QString>> done;
  auto undo = [&] {
    for (auto it = done.crbegin(); it != done.crend(); ++it) {
      QFile::remove(it->first);
      QFile::rename(it->second, it->first);
    }
    for (const QString& p : staged) removeWithCompanions(p);
  };
  const QString suffix = QStringLiteral(".before-restore-") + stamp(now);
  QStringList keptFiles;
  for (int i = 0; i < names.size(); ++i) {
    const QString live = DataFolder::file(names[i]);
    const QString keep = freshPath(live + suffix);
    // The journal files go with their database, so that the kept copy stays whole.
    for (const char* companion : {"", "-wal", "-shm"}) {
      const QString from = live + QLatin1String(companion);
      if (!QFileInfo::exists(from)) continue;
      const QString to = keep + QLatin1String(companion);
      if (!QFile::rename(from, to)) {
        undo();
        *error = QStringLiteral("无法把 %1 改名保留，没有恢复任何文件。").arg(nativePath(from));
        return false;
      }
      done.append({from, to});
      if (!companion[0]) keptFiles << to;
    }
    if (!QFile::rename(staged[i], live)) {
      undo();
      *error = QStringLiteral("无法放入恢复的 %1，没有恢复任何文件。").arg(names[i]);
      return false;
    }
    done.append({staged[i], live});
  }
  for (const QString& name : names) {
    QString why;
    if (!Db::open(DataFolder::file(name), Db::Kind::Ours, &why).isValid()) {
      for (const QString& n : names) Db::close(DataFolder::file(n));
      undo();
      *error = QStringLiteral("恢复后的 %1 无法打开（%2），已换回原来的文件。").arg(name, why);
      return false;
    }
  }
  *kept = keptFiles;
  return true;
}

}  // namespace BackupRestore
