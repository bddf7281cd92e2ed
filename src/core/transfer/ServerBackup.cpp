// pg_dump and pg_restore run with the connection in their environment, never on their command line.
#include "core/transfer/ServerBackup.h"

#include "core/base/WholeFile.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/FolderSwitch.h"
#include "core/store/Schema.h"
#include "core/store/Server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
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
      !WholeFile::makePrivate(part) || !QFile::rename(part, path)) {
    QFile::remove(part);
    if (error->isEmpty()) *error = QStringLiteral("无法写入备份文件 %1。").arg(QDir::toNativeSeparators(path));
    return false;
  }
  return true;
}

const QByteArray kKeptLine = "mmpi-accounts-kept";

// Before the restore's statements, in its transaction: the live accounts and login choice, set aside
// for the step after them. The live accounts table goes too, so that afterwards the table holds the
// backup's accounts only (a backup made before the table existed leaves none, and the step after
// makes the table again).
QString keepLiveAccountsSql() {
  return QStringLiteral(
             "CREATE TEMP TABLE \"mmpi_live_accounts\" (\"name\" text, \"role\" text, \"hash\" text, "
             "\"disabled\" integer, \"failures\" integer, \"failed_at\" text, \"created\" text) ON COMMIT DROP;\n"
             "CREATE TEMP TABLE \"mmpi_live_login\" (\"value\" text) ON COMMIT DROP;\n"
             "DO $carry$\nBEGIN\n"
             "  IF to_regclass('%1') IS NOT NULL THEN\n"
             "    INSERT INTO pg_temp.\"mmpi_live_accounts\" (%2) SELECT %2 FROM %1;\n"
             "  END IF;\n"
             "  IF to_regclass('\"mmpi_meta\"') IS NOT NULL THEN\n"
             "    INSERT INTO pg_temp.\"mmpi_live_login\" SELECT \"value\" FROM \"mmpi_meta\" WHERE \"key\" = "
             "'login';\n"
             "  END IF;\n"
             "END\n$carry$;\n"
             "DROP TABLE IF EXISTS %1;\n")
      .arg(Db::quoteIdent(Schema::kAccountsTable), Schema::accountsColumns());
}

// Before the restore's statements too: the live agreements and corrections go, so that a backup made
// before any was kept leaves none naming the restored records (which may be other people under the
// same IDs).
QString dropLiveAgreementsSql() {
  return QStringLiteral("DROP TABLE IF EXISTS %1;\nDROP TABLE IF EXISTS %2;\n")
      .arg(Db::quoteIdent(Schema::kConsentTable), Db::quoteIdent(Schema::kCorrectionsTable));
}

// After the restore's statements, in its transaction: a restored store without accounts gets the live
// ones and the live login choice; a line of output says so.
QString carryAccountsSql() {
  return QStringLiteral(
             "RESET search_path;\n"
             "%3;\n"
             "DO $carry$\nBEGIN\n"
             "  IF EXISTS (SELECT 1 FROM pg_temp.\"mmpi_live_accounts\") AND NOT EXISTS (SELECT 1 FROM %1) THEN\n"
             "    INSERT INTO %1 (%2) SELECT %2 FROM pg_temp.\"mmpi_live_accounts\";\n"
             "    DELETE FROM \"mmpi_meta\" WHERE \"key\" = 'login';\n"
             "    INSERT INTO \"mmpi_meta\" (\"key\", \"value\") SELECT 'login', \"value\" FROM "
             "pg_temp.\"mmpi_live_login\";\n"
             "    PERFORM set_config('mmpi.accounts_kept', 'yes', true);\n"
             "  END IF;\n"
             "EXCEPTION WHEN OTHERS THEN\n"
             "  RAISE EXCEPTION '无法把现有的操作员账户带入恢复的数据：%', SQLERRM;\n"
             "END\n$carry$;\n"
             "SELECT '%4' WHERE current_setting('mmpi.accounts_kept', true) = 'yes';\n")
      .arg(Db::quoteIdent(Schema::kAccountsTable), Schema::accountsColumns(), Schema::accountsTableSql(),
           QString::fromLatin1(kKeptLine));
}
}  // namespace

QString archiveName() { return QStringLiteral("mmpi.dump"); }

bool backup(const QString& parent, QString* folder, QString* error, const QDateTime& now) {
  if (parent.isEmpty() || !QFileInfo(parent).isDir()) {
    *error = QStringLiteral("找不到文件夹 %1。").arg(QDir::toNativeSeparators(parent));
    return false;
  }
  const QString dir = fresh(QDir(parent).filePath(QStringLiteral("MMPI备份-") + stamp(now)));
  if (!WholeFile::makePrivateFolder(dir)) {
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

bool restore(const QString& folder, QStringList* kept, QString* error, const QDateTime& now, bool* accountsKept) {
  if (accountsKept) *accountsKept = false;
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
  // The restore's statements are written out first and then run, between the accounts' two steps, in
  // one transaction: a script cut short never gets run. It holds the backup's data in the clear, so it
  // goes into a private folder inside the data folder, no more exposed there than the live files.
  QTemporaryDir work(FolderSwitch::workFolderTemplate(QStringLiteral("restore")));
  if (!work.isValid()) {
    *error = QStringLiteral("无法在数据文件夹 %1 中建立临时文件夹，未作任何恢复。")
                 .arg(QDir::toNativeSeparators(DataFolder::path()));
    return false;
  }
  QFile::setPermissions(work.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString script = work.filePath(QStringLiteral("restore.sql"));
  const QString first = work.filePath(QStringLiteral("before.sql"));
  const QString last = work.filePath(QStringLiteral("after.sql"));
  if (!FolderSwitch::writeWhole(first, (keepLiveAccountsSql() + dropLiveAgreementsSql()).toUtf8()) ||
      !FolderSwitch::writeWhole(last, carryAccountsSql().toUtf8())) {
    *error = QStringLiteral("无法在数据文件夹中写入临时文件，未作任何恢复。");
    return false;
  }
  if (!run(QStringLiteral("pg_restore"),
           {QStringLiteral("--clean"), QStringLiteral("--if-exists"), QStringLiteral("--no-owner"),
            QStringLiteral("--use-list=") + list.fileName(), QStringLiteral("--file=") + script,
            QDir(folder).filePath(archiveName())},
           nullptr, &why)) {
    *error = QStringLiteral("备份文件已损坏，未作任何恢复：%1").arg(why);
    return false;
  }
  // Our own connections hold no locks between statements; closing them lets the tables be replaced.
  Db::closeAll();
  QByteArray out;
  if (!run(QStringLiteral("psql"),
           {QStringLiteral("--no-psqlrc"), QStringLiteral("--quiet"), QStringLiteral("--no-align"),
            QStringLiteral("--tuples-only"), QStringLiteral("--set=ON_ERROR_STOP=1"),
            // A failed row's context would show its values, hashes among them.
            QStringLiteral("--set=SHOW_CONTEXT=never"), QStringLiteral("--single-transaction"),
            QStringLiteral("--file=") + first, QStringLiteral("--file=") + script, QStringLiteral("--file=") + last},
           &out, &why)) {
    // psql names its script and line ("psql:…/after.sql:12: ERROR:  "): our work folder, of no use to the
    // reader.
    why.remove(QRegularExpression(QStringLiteral("psql:[^\n]*?\\.sql:\\d+: (ERROR: +)?")));
    *error = QStringLiteral("恢复失败，数据未作任何改动（现有数据另存于 %1）：%2")
                 .arg(QDir::toNativeSeparators(before), why);
    return false;
  }
  if (accountsKept) *accountsKept = out.split('\n').contains(kKeptLine);
  *kept = {before};
  return true;
}

}  // namespace ServerBackup
