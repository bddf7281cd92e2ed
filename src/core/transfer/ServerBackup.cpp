// pg_dump and pg_restore run with the connection in their environment, never on their command line.
#include "core/transfer/ServerBackup.h"

#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/Server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace ServerBackup {
namespace {
QString tool(const QString& name) {
  QString path = QStandardPaths::findExecutable(name);
  if (path.isEmpty()) {
    const QStringList versions =
        QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& v : versions) {
      const QString p = QStringLiteral("/usr/lib/postgresql/%1/bin/%2").arg(v, name);
      if (QFileInfo(p).isExecutable()) path = p;
    }
  }
  return path;
}

// Runs a tool of the engine against the server in use; false with its message.
bool run(const QString& name, const QStringList& args, QByteArray* out, QString* error) {
  const auto a = Server::parse(Server::url(), error);
  if (!a) return false;
  const QString program = tool(name);
  if (program.isEmpty()) {
    *error = QStringLiteral("找不到 PostgreSQL 的 %1 程序（请安装 postgresql-client）。").arg(name);
    return false;
  }
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (!a->host.isEmpty()) env.insert(QStringLiteral("PGHOST"), a->host);
  if (a->port) env.insert(QStringLiteral("PGPORT"), QString::number(a->port));
  if (!a->user.isEmpty()) env.insert(QStringLiteral("PGUSER"), a->user);
  env.insert(QStringLiteral("PGDATABASE"), a->database);
  if (!a->sslmode.isEmpty()) env.insert(QStringLiteral("PGSSLMODE"), a->sslmode);
  if (!a->sslrootcert.isEmpty()) env.insert(QStringLiteral("PGSSLROOTCERT"), a->sslrootcert);
  // A password given during this run reaches the child only, in its environment.
  const QString password = a->password.isEmpty() ? Server::rememberedPassword(a->url()) : a->password;
  if (!password.isEmpty()) env.insert(QStringLiteral("PGPASSWORD"), password);
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(program, args + QStringList{QStringLiteral("--no-password")});
  if (!p.waitForStarted(30000) || !p.waitForFinished(-1)) {
    *error = QStringLiteral("无法运行 %1。").arg(name);
    return false;
  }
  if (out) *out = p.readAllStandardOutput();
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    *error = QStringLiteral("%1 失败（数据库服务器 %2）：%3")
                 .arg(name, a->display(), QString::fromUtf8(p.readAllStandardError()).trimmed());
    return false;
  }
  return true;
}

QString stamp(const QDateTime& now) { return now.toString(QStringLiteral("yyyyMMdd-HHmmss")); }

QString fresh(const QString& path, const QString& suffix = {}) {
  QString p = path + suffix;
  for (int n = 2; QFileInfo::exists(p); ++n) p = path + QStringLiteral("-%1").arg(n) + suffix;
  return p;
}

// Writes a dump to path through a temporary name, checked with --list before it takes its name.
bool dumpTo(const QString& path, QString* error) {
  const QString part = path + QStringLiteral(".part");
  QFile::remove(part);
  QByteArray listing;
  if (!run(QStringLiteral("pg_dump"),
           {QStringLiteral("--format=custom"), QStringLiteral("--no-owner"), QStringLiteral("--file=") + part}, nullptr,
           error) ||
      !run(QStringLiteral("pg_restore"), {QStringLiteral("--list"), part}, &listing, error) ||
      !QFile::rename(part, path)) {
    QFile::remove(part);
    if (error->isEmpty()) *error = QStringLiteral("无法写入备份文件 %1。").arg(QDir::toNativeSeparators(path));
    return false;
  }
  return true;
}
}  // namespace

QString archiveName() { return QStringLiteral("mmpi.dump"); }

bool backup(const QString& parent, QString* folder, QString* error, const QDateTime& now) {
  if (parent.isEmpty() || !QFileInfo(parent).isDir()) {
    *error = QStringLiteral("找不到文件夹 %1。").arg(QDir::toNativeSeparators(parent));
    return false;
  }
  const QString dir = fresh(QDir(parent).filePath(QStringLiteral("MMPI备份-") + stamp(now)));
  if (!QDir().mkpath(dir)) {
    *error = QStringLiteral("无法在 %1 中建立备份文件夹。").arg(QDir::toNativeSeparators(parent));
    return false;
  }
  if (!dumpTo(QDir(dir).filePath(archiveName()), error)) {
    QDir(dir).removeRecursively();
    return false;
  }
  *folder = dir;
  return true;
}

bool check(const QString& folder, QString* error) {
  const QString archive = QDir(folder).filePath(archiveName());
  if (!QFileInfo::exists(archive)) {
    *error = QStringLiteral("文件夹 %1 中没有数据库服务器的备份文件 %2。")
                 .arg(QDir::toNativeSeparators(folder), archiveName());
    return false;
  }
  QByteArray listing;
  QString why;
  if (!run(QStringLiteral("pg_restore"), {QStringLiteral("--list"), archive}, &listing, &why)) {
    *error = QStringLiteral("备份文件 %1 已损坏或不是本程序的备份：%2").arg(QDir::toNativeSeparators(archive), why);
    return false;
  }
  for (const char* table : {" TABLE public user ", " TABLE public mmpi_schema ", " TABLE public mmpi_items "}) {
    if (!listing.contains(table)) {
      *error = QStringLiteral("备份文件 %1 中缺少本程序的数据表。").arg(QDir::toNativeSeparators(archive));
      return false;
    }
  }
  return true;
}

bool restore(const QString& folder, QStringList* kept, QString* error, const QDateTime& now) {
  if (!check(folder, error)) return false;
  // What is replaced stays recoverable: a dump of it first.
  const QString before =
      fresh(DataFolder::file(QStringLiteral("before-restore-") + stamp(now)), QStringLiteral(".dump"));
  QString why;
  if (!dumpTo(before, &why)) {
    *error = QStringLiteral("无法先保存现有数据，未作任何恢复：%1").arg(why);
    return false;
  }
  // The audit trail is not taken back to the backup's day: everything of it (table, its rows, its
  // triggers and rights) is left out of the restore, and the live trail stays as it is.
  QByteArray listing;
  if (!run(QStringLiteral("pg_restore"), {QStringLiteral("--list"), QDir(folder).filePath(archiveName())}, &listing,
           &why)) {
    *error = QStringLiteral("备份文件已损坏，未作任何恢复：%1").arg(why);
    return false;
  }
  QTemporaryFile list(QDir::temp().filePath(QStringLiteral("mmpi-restore-XXXXXX.list")));
  QByteArray chosen;
  for (const QByteArray& line : listing.split('\n'))
    if (!line.contains("mmpi_audit")) chosen += line + '\n';
  if (!list.open() || list.write(chosen) != chosen.size() || !list.flush()) {
    *error = QStringLiteral("无法写入临时文件，未作任何恢复：%1").arg(list.errorString());
    return false;
  }
  // Our own connections hold no locks between statements; closing them lets the tables be replaced.
  Db::closeAll();
  if (!run(QStringLiteral("pg_restore"),
           {QStringLiteral("--clean"), QStringLiteral("--if-exists"), QStringLiteral("--no-owner"),
            QStringLiteral("--single-transaction"), QStringLiteral("--exit-on-error"),
            QStringLiteral("--use-list=") + list.fileName(),
            QStringLiteral("--dbname=") + Server::parse(Server::url())->database, QDir(folder).filePath(archiveName())},
           nullptr, &why)) {
    *error = QStringLiteral("恢复失败，数据未作任何改动（现有数据另存于 %1）：%2")
                 .arg(QDir::toNativeSeparators(before), why);
    return false;
  }
  *kept = {before};
  return true;
}

}  // namespace ServerBackup
