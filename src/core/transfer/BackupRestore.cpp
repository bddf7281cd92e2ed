// Backups by VACUUM INTO on the program's own connection: one read transaction, so the copy is a
// consistent snapshot even while other windows write, and a single self-contained file.
#include "core/transfer/BackupRestore.h"

#include "core/base/WholeFile.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/FolderSwitch.h"
#include "core/store/Schema.h"
#include "core/transfer/SealedBackup.h"
#include "core/transfer/ServerBackup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <memory>

namespace BackupRestore {
namespace {

QString stamp(const QDateTime& now) { return now.toString(QStringLiteral("yyyyMMdd-HHmmss")); }

// A path that does not exist yet: base, or base-2, base-3 ...
QString freshPath(const QString& base) {
  QString p = base;
  for (int i = 2; QFileInfo::exists(p); ++i) p = base + QStringLiteral("-%1").arg(i);
  return p;
}

QString nativePath(const QString& p) { return QDir::toNativeSeparators(p); }

bool isRecords(const QString& name) { return name == QLatin1String("testdb.db"); }
bool isDatabase(const QString& name) { return name.endsWith(QLatin1String(".db")); }

// Opens a copy on a private connection (never the shared one of the live file) and checks it.
bool checkCopy(const QString& path, const QString& name, QString* stamp, QString* error) {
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
        Db::describe(q.lastError());  // the engine's words, to the log
        *error = QStringLiteral("备份中的 %1 已损坏或不是数据库文件。").arg(name);
      } else if (!q.next() || q.value(0).toString() != QLatin1String("ok")) {
        *error = QStringLiteral("备份中的 %1 已损坏（完整性检查：%2）。").arg(name, q.value(0).toString());
      } else {
        q = QSqlQuery();
        QString why;
        ok = isRecords(name) ? Schema::checkRecordsDb(db, name, &why) : Schema::checkKeyDb(db, name, &why);
        if (!ok) *error = QStringLiteral("备份中的 %1 不是本系统的数据库：%2").arg(name, why);
        *stamp = Schema::meta(db, Schema::kStampKey);
      }
      q = QSqlQuery();
      db.close();
    }
  }
  QSqlDatabase::removeDatabase(connection);
  return ok;
}

// A journal beside the file is either left by a program that was killed (opening and closing the file
// once folds it in) or kept by a program that has the file open now.
bool heldByAnother(const QString& path) {
  const QString wal = path + QStringLiteral("-wal");
  if (!QFileInfo::exists(wal)) return false;
  const QString connection = QStringLiteral("mmpi-restore-wal-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(path);
    if (db.open()) QSqlQuery(db).exec(QStringLiteral("PRAGMA schema_version"));
    db.close();
  }
  QSqlDatabase::removeDatabase(connection);
  return QFileInfo::exists(wal);
}

void removeWithCompanions(const QString& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) QFile::remove(path + QLatin1String(suffix));
}

// A private folder inside the data folder for the unprotected copies of a protected backup: they are
// no more exposed there than the live files beside them.
std::unique_ptr<QTemporaryDir> workFolder(const QString& kind, QString* error) {
  auto dir = std::make_unique<QTemporaryDir>(FolderSwitch::workFolderTemplate(kind));
  if (!dir->isValid()) {
    *error = QStringLiteral("无法在数据文件夹 %1 中建立临时文件夹。").arg(nativePath(DataFolder::path()));
    return nullptr;
  }
  QFile::setPermissions(dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return dir;
}

bool plainBackup(const QString& parent, QString* folder, QString* error, const QDateTime& now);
bool sealedBackup(const QString& parent, QString* folder, QString* error, const QDateTime& now,
                  const QString& passphrase);

}  // namespace

QStringList fileNames() { return {QStringLiteral("testdb.db"), QStringLiteral("db2.db"), QStringLiteral("data")}; }

bool isProtected(const QString& folder) { return SealedBackup::isSealed(folder); }

bool backup(const QString& parent, QString* folder, QString* error, const QDateTime& now, const QString& passphrase) {
  if (!passphrase.isEmpty() && passphrase.size() < SealedBackup::kShortest) {
    *error = SealedBackup::tooShort();
    return false;
  }
  if (parent.isEmpty() || !QFileInfo(parent).isDir()) {
    *error = QStringLiteral("找不到文件夹 %1。").arg(nativePath(parent));
    return false;
  }
  // The backup is made inside a hidden folder beside it and renamed into place whole: after a crash
  // at any point `parent` holds the whole backup or none. What an interrupted backup left there is
  // removed by the next one.
  const QString prefix = QStringLiteral("MMPI备份-");
  for (const QString& left : QDir(parent).entryList({QStringLiteral(".") + prefix + QStringLiteral("*.part")},
                                                    QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
    QDir(QDir(parent).filePath(left)).removeRecursively();
  const QString part =
      freshPath(QDir(parent).filePath(QStringLiteral(".") + prefix + stamp(now) + QStringLiteral(".part")));
  if (!QDir().mkpath(part)) {
    *error = QStringLiteral("无法在 %1 中建立备份文件夹。").arg(nativePath(parent));
    return false;
  }
  QFile::setPermissions(part, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QString made;
  bool ok =
      passphrase.isEmpty() ? plainBackup(part, &made, error, now) : sealedBackup(part, &made, error, now, passphrase);
  const QString dir = freshPath(QDir(parent).filePath(prefix + stamp(now)));
  if (ok && (!QDir().rename(made, dir) || !FolderSwitch::syncDir(parent))) {
    *error = QStringLiteral("无法写入备份文件夹 %1。").arg(nativePath(dir));
    ok = false;
  }
  QDir(part).removeRecursively();
  if (ok) *folder = dir;
  return ok;
}

namespace {
// The sealed file of the copies, made in the data folder so that nothing unprotected is written to
// `parent`, in a new folder inside `parent`.
bool sealedBackup(const QString& parent, QString* folder, QString* error, const QDateTime& now,
                  const QString& passphrase) {
  const auto work = workFolder(QStringLiteral("backup"), error);
  if (!work) return false;
  QString plain;
  if (!plainBackup(work->path(), &plain, error, now)) return false;
  const QStringList names = QDir(plain).entryList(QDir::Files, QDir::Name);
  const QString dir = freshPath(QDir(parent).filePath(QStringLiteral("MMPI备份-") + stamp(now)));
  if (!WholeFile::makePrivateFolder(dir)) {
    *error = QStringLiteral("无法在 %1 中建立备份文件夹。").arg(nativePath(parent));
    return false;
  }
  if (!SealedBackup::seal(plain, names, QDir(dir).filePath(SealedBackup::fileName()), passphrase, error) ||
      !FolderSwitch::syncDir(dir) || !FolderSwitch::syncDir(parent)) {
    QDir(dir).removeRecursively();
    if (error->isEmpty()) *error = QStringLiteral("无法写入备份文件夹 %1。").arg(nativePath(dir));
    return false;
  }
  *folder = dir;
  return true;
}

bool plainBackup(const QString& parent, QString* folder, QString* error, const QDateTime& now) {
  if (DataFolder::onServer()) return ServerBackup::backup(parent, folder, error, now);
  if (parent.isEmpty() || !QFileInfo(parent).isDir()) {
    *error = QStringLiteral("找不到文件夹 %1。").arg(nativePath(parent));
    return false;
  }
  const QString dir = freshPath(QDir(parent).filePath(QStringLiteral("MMPI备份-") + stamp(now)));
  if (!WholeFile::makePrivateFolder(dir)) {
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
    if (!isDatabase(name)) {
      const QString part = QDir(dir).filePath(name + QStringLiteral(".part"));
      if (!FolderSwitch::copySynced(live, part) || !QFile::rename(part, QDir(dir).filePath(name)))
        return fail(QStringLiteral("无法写入备份文件 %1。").arg(nativePath(QDir(dir).filePath(name))));
      continue;
    }
    QString why;
    QSqlDatabase db = Db::open(live, Db::Kind::Ours, &why);
    if (!db.isValid()) return fail(why);
    // A copy of a damaged file would only be found worthless on the day it is needed.
    if (!Schema::checkIntact(db, name, isRecords(name), &why)) return fail(QStringLiteral("没有备份：") + why);
    const QString part = QDir(dir).filePath(name + QStringLiteral(".part"));
    QSqlQuery q(db);
    q.prepare(QStringLiteral("VACUUM INTO ?"));
    q.addBindValue(part);
    if (!q.exec()) return fail(QStringLiteral("无法复制 %1：%2").arg(name, Db::describe(q.lastError())));
    // SQLite does not sync the file VACUUM INTO writes, and makes it with the umask's mode.
    if (!WholeFile::makePrivate(part) || !FolderSwitch::syncFile(part) ||
        !QFile::rename(part, QDir(dir).filePath(name)))
      return fail(QStringLiteral("无法写入备份文件 %1。").arg(nativePath(QDir(dir).filePath(name))));
  }
  if (!FolderSwitch::syncDir(dir) || !FolderSwitch::syncDir(parent))
    return fail(QStringLiteral("无法写入备份文件夹 %1。").arg(nativePath(dir)));
  *folder = dir;
  return true;
}

// Copies each backup file next to its live file and checks the copy: what is checked is what is put in.
// A backup made before the analysis file was backed up has none; the folder's own stays then.
bool stage(const QString& folder, QStringList* names, QStringList* staged, QString* error) {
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
    if (QFileInfo(copy).isFile()) {
      names->append(name);
    } else if (isDatabase(name)) {
      *error = QStringLiteral("文件夹 %1 中没有备份文件 %2。").arg(nativePath(folder), name);
      return false;
    }
  }
  QString stamps[2];
  for (const QString& name : *names) {
    const QString part = DataFolder::file(FolderSwitch::stagedName(name, QStringLiteral("restore")));
    removeWithCompanions(part);
    staged->append(part);
    QString why;
    if (!FolderSwitch::copySynced(QDir(folder).filePath(name), part, &why)) {
      *error = QStringLiteral("无法把备份文件 %1 复制到数据文件夹：%2").arg(name, why);
      return false;
    }
    if (isDatabase(name) && !checkCopy(part, name, &stamps[isRecords(name) ? 0 : 1], error)) return false;
  }
  if (!stamps[0].isEmpty() && !stamps[1].isEmpty() && stamps[0] != stamps[1]) {
    *error = QStringLiteral("备份中的 testdb.db 与 db2.db 不属于同一套数据。");
    return false;
  }
  return true;
}
// The restored copy opened on a connection of its own (every write fully synced) with the live file
// attached to it as "live", for `body(db, q, attached)`: q is the query that attached it (its error
// says why when `attached` is false). Nothing stays open afterwards. When the copy cannot be opened,
// `failed` gets the reason.
template <typename Failed, typename Body>
bool onRestoredCopy(const QString& copy, const QString& live, Failed failed, Body body) {
  const QString connection = QStringLiteral("mmpi-restore-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  bool ok = false;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(copy);
    if (!db.open()) {
      ok = failed(Db::describe(db.lastError()));
    } else {
      {
        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA synchronous = FULL"));
        q.prepare(QStringLiteral("ATTACH DATABASE ? AS \"live\""));
        q.addBindValue(live);
        const bool attached = q.exec();
        ok = body(db, q, attached);
      }
      db.close();
    }
  }
  QSqlDatabase::removeDatabase(connection);
  return ok;
}

// A restore never takes the audit trail back to the backup's day: the rows of the live trail that the
// restored copy lacks are added to the copy before it replaces the live file (rows are only ever
// added). False when the copy cannot take them (nothing is replaced then); a live file whose trail
// cannot be read (the damaged file a restore is the way out of) is noted in *note and kept beside.
bool carryTrail(const QString& copy, const QString& live, QString* note, QString* error) {
  if (!QFileInfo::exists(live)) return true;
  const auto failed = [&](const QString& why) {
    *error = QStringLiteral("无法把现有的审计记录带入恢复的数据：%1").arg(why);
    return false;
  };
  return onRestoredCopy(copy, live, failed, [&](QSqlDatabase& db, QSqlQuery& q, bool attached) {
    {
      QSqlQuery probe(db);
      if (!attached || !probe.exec(QStringLiteral("SELECT count(*) FROM \"live\".\"mmpi_audit\"")) || !probe.next()) {
        // A live file made before the trail was kept has none to carry.
        const QString why = probe.lastError().isValid() ? probe.lastError().text() : q.lastError().text();
        if (!why.contains(QLatin1String("no such table"))) *note = why;
        return true;
      }
    }
    const QString columns = QStringLiteral(
        "\"at\", \"operator\", \"by_account\", \"workstation\", \"action\", "
        "\"records\", \"detail\"");
    const QString same = QStringLiteral(
        "m.\"at\" = l.\"at\" AND m.\"operator\" = l.\"operator\" AND m.\"workstation\" = l.\"workstation\" AND "
        "m.\"action\" = l.\"action\" AND m.\"records\" = l.\"records\" AND m.\"detail\" = l.\"detail\"");
    bool ok = Db::begin(db);
    for (const QString& sql : Schema::auditTableSql())
      if (ok && !q.exec(sql)) ok = false;
    // Rows the copy has already (the backup was taken after them) are left; the others keep their
    // numbers where those are free and get new ones where the copy used them for other rows.
    ok = ok &&
         q.exec(QStringLiteral("INSERT INTO \"main\".\"mmpi_audit\" (\"id\", %1) SELECT l.\"id\", %2 FROM "
                               "\"live\".\"mmpi_audit\" l WHERE NOT EXISTS (SELECT 1 FROM \"main\".\"mmpi_audit\" m "
                               "WHERE m.\"id\" = l.\"id\") ORDER BY l.\"id\"")
                    .arg(columns, QStringLiteral("l.\"at\", l.\"operator\", l.\"by_account\", l.\"workstation\", "
                                                 "l.\"action\", l.\"records\", l.\"detail\""))) &&
         q.exec(QStringLiteral("INSERT INTO \"main\".\"mmpi_audit\" (%1) SELECT %2 FROM \"live\".\"mmpi_audit\" l "
                               "WHERE NOT EXISTS (SELECT 1 FROM \"main\".\"mmpi_audit\" m WHERE %3) ORDER BY l.\"id\"")
                    .arg(columns,
                         QStringLiteral("l.\"at\", l.\"operator\", l.\"by_account\", l.\"workstation\", "
                                        "l.\"action\", l.\"records\", l.\"detail\""),
                         same));
    if (!ok) {
      const QString why = q.lastError().isValid() ? q.lastError().text() : db.lastError().text();
      db.rollback();
      return failed(why);
    }
    if (!db.commit()) {
      const QString why = db.lastError().text();
      db.rollback();
      return failed(why);
    }
    return true;
  });
}

// A backup taken before the operator accounts were set up has none: put in as it is, the next start
// would take the store for a new one and let whoever sits down make the administrator. The live
// accounts (hashes, wrong passwords and waits as they are) and the live login choice are then added to
// the copy before it replaces the live file; a backup with accounts of its own brings those back.
// *carried says whether the copy got them. False when the copy cannot take them (nothing is replaced
// then); a live file whose accounts cannot be read is noted in *note.
bool carryAccounts(const QString& copy, const QString& live, bool* carried, QString* note, QString* error) {
  *carried = false;
  if (!QFileInfo::exists(live)) return true;
  const auto failed = [&](const QString& why) {
    *error = QStringLiteral("无法把现有的操作员账户带入恢复的数据：%1\n").arg(why);
    return false;
  };
  return onRestoredCopy(copy, live, failed, [&](QSqlDatabase& db, QSqlQuery& q, bool attached) {
    // Rows in the table of the given database, 0 when it has none; -1 with the reason when it cannot be read.
    const auto count = [&](const char* in, QString* why) {
      QSqlQuery c(db);
      if (c.exec(QStringLiteral("SELECT count(*) FROM \"%1\".%2")
                     .arg(QLatin1String(in), Db::quoteIdent(Schema::kAccountsTable))) &&
          c.next())
        return c.value(0).toInt();
      if (c.lastError().databaseText().contains(QLatin1String("no such table"))) return 0;
      *why = Db::describe(c.lastError());
      return -1;
    };
    QString why;
    const int liveRows = attached ? count("live", &why) : -1;
    if (liveRows < 0 && why.isEmpty()) why = Db::describe(q.lastError());
    const int copyRows = liveRows > 0 ? count("main", &why) : 0;
    if (liveRows < 0) {
      // The damaged file a restore is the way out of: its accounts cannot be carried.
      *note = why.simplified();
      return true;
    }
    if (copyRows < 0) return failed(why);
    if (liveRows == 0 || copyRows > 0) return true;
    const QString columns = Schema::accountsColumns();
    const bool ok =
        Db::begin(db) && q.exec(Schema::accountsTableSql()) &&
        q.exec(QStringLiteral("INSERT INTO \"main\".%1 (%2) SELECT %2 FROM \"live\".%1")
                   .arg(Db::quoteIdent(Schema::kAccountsTable), columns)) &&
        // A copy of a file made before our own table was kept gets one for the choice.
        q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS \"main\".\"mmpi_meta\" (\"key\" TEXT PRIMARY KEY, "
                              "\"value\" TEXT)")) &&
        q.exec(QStringLiteral("DELETE FROM \"main\".\"mmpi_meta\" WHERE \"key\" = 'login'")) &&
        q.exec(QStringLiteral("INSERT INTO \"main\".\"mmpi_meta\" (\"key\", \"value\") SELECT \"key\", "
                              "\"value\" FROM \"live\".\"mmpi_meta\" WHERE \"key\" = 'login'"));
    if (!ok) {
      why = Db::describe(q.lastError().isValid() ? q.lastError() : db.lastError());
      db.rollback();
      return failed(why);
    }
    if (!db.commit()) {
      why = Db::describe(db.lastError());
      db.rollback();
      return failed(why);
    }
    *carried = true;
    return true;
  });
}

// A protected backup opened into a work folder; nothing when the backup is not protected.
bool unseal(const QString& folder, const QString& passphrase, std::unique_ptr<QTemporaryDir>* work, QString* error) {
  if (!SealedBackup::isSealed(folder)) return true;
  if (QFileInfo(folder).canonicalFilePath() == QFileInfo(DataFolder::path()).canonicalFilePath()) {
    *error = QStringLiteral("所选的是程序正在使用的数据文件夹，请选择一个备份文件夹。");
    return false;
  }
  if (passphrase.isEmpty()) {
    *error = QStringLiteral("这个备份有密码保护，需要输入备份密码。");
    return false;
  }
  *work = workFolder(QStringLiteral("restore"), error);
  return *work &&
         SealedBackup::open(QDir(folder).filePath(SealedBackup::fileName()), (*work)->path(), passphrase, error);
}

bool checkPlain(const QString& folder, QString* error) {
  if (DataFolder::onServer()) return ServerBackup::check(folder, error);
  QStringList names, staged;
  const bool ok = stage(folder, &names, &staged, error);
  for (const QString& p : staged) removeWithCompanions(p);
  return ok;
}

bool restorePlain(const QString& folder, QStringList* kept, QString* error, const QDateTime& now, bool* started,
                  QString* trailNote, bool* accountsKept);
}  // namespace

// A message about the opened copies names the backup the user chose, not the work folder.
static bool namingTheBackup(bool ok, const std::unique_ptr<QTemporaryDir>& work, const QString& folder,
                            QString* error) {
  if (!ok && work) error->replace(nativePath(work->path()), nativePath(folder));
  return ok;
}

bool check(const QString& folder, QString* error, const QString& passphrase) {
  std::unique_ptr<QTemporaryDir> work;
  if (!unseal(folder, passphrase, &work, error)) return false;
  return namingTheBackup(checkPlain(work ? work->path() : folder, error), work, folder, error);
}

bool restore(const QString& folder, QStringList* kept, QString* error, const QDateTime& now, bool* started,
             QString* trailNote, const QString& passphrase, bool* accountsKept) {
  if (started) *started = false;
  bool carried = false;
  if (accountsKept) *accountsKept = false;
  std::unique_ptr<QTemporaryDir> work;
  if (!unseal(folder, passphrase, &work, error)) return false;
  const bool ok = namingTheBackup(
      restorePlain(work ? work->path() : folder, kept, error, now, started, trailNote, &carried), work, folder, error);
  if (ok && accountsKept) *accountsKept = carried;
  return ok;
}

QString accountsKeptText() { return QStringLiteral("备份中没有操作员账户，现有的账户和登录设置已保留。"); }

QString refusedText(const QString& folder, const QString& why) {
  return QStringLiteral("从备份文件夹 %1 恢复被拒绝，数据没有改动：%2")
      .arg(QDir::toNativeSeparators(QFileInfo(folder).absoluteFilePath()), why);
}

namespace {
bool restorePlain(const QString& folder, QStringList* kept, QString* error, const QDateTime& now, bool* started,
                  QString* trailNote, bool* accountsKept) {
  if (DataFolder::onServer()) return ServerBackup::restore(folder, kept, error, now, accountsKept);
  QStringList names, staged;
  if (!stage(folder, &names, &staged, error)) {
    for (const QString& p : staged) removeWithCompanions(p);
    return false;
  }
  for (const QString& name : names) Db::close(DataFolder::file(name));
  // Closing the last connection folds the journal into the database and removes it. A journal that
  // stays means another program still has the file open: it would go on writing into the replaced file.
  for (const QString& name : names) {
    if (isDatabase(name) && heldByAnother(DataFolder::file(name))) {
      for (const QString& p : staged) removeWithCompanions(p);
      *error = QStringLiteral("%1 正被另一个程序（例如 mmpi-tool）使用，请先关闭那个程序再恢复。").arg(name);
      return false;
    }
  }
  for (int i = 0; i < names.size(); ++i) {
    if (!isRecords(names[i])) continue;
    QString note, accountsNote;
    if (!carryTrail(staged[i], DataFolder::file(names[i]), &note, error) ||
        !carryAccounts(staged[i], DataFolder::file(names[i]), accountsKept, &accountsNote, error)) {
      for (const QString& p : staged) removeWithCompanions(p);
      *error += QStringLiteral("没有恢复任何文件。");
      return false;
    }
    if (!note.isEmpty() && trailNote)
      *trailNote = QStringLiteral("原有的审计记录无法读取（%1），未能带入恢复的数据，仍在保留的原文件中。").arg(note);
    if (!accountsNote.isEmpty() && trailNote)
      *trailNote += QStringLiteral("原有的操作员账户无法读取（%1），未能带入恢复的数据。").arg(accountsNote);
  }
  // From the journal on, the restore is finished even after a crash: by the next start if not here.
  const QString suffix = QStringLiteral(".before-restore-") + stamp(now);
  FolderSwitch::Plan plan{QStringLiteral("restore"), {}, {}};
  for (int i = 0; i < names.size(); ++i) {
    const QString live = DataFolder::file(names[i]);
    const QString keep = QFileInfo::exists(live) ? QFileInfo(freshPath(live + suffix)).fileName() : QString();
    plan.entries.append({names[i], QFileInfo(staged[i]).fileName(), keep});
  }
  if (!FolderSwitch::begin(plan, error)) {
    FolderSwitch::undo(plan);
    *error += QStringLiteral("没有恢复任何文件。");
    return false;
  }
  if (started) *started = true;
  if (!FolderSwitch::finish(plan, error)) {
    *error += QStringLiteral("恢复已经开始，下次启动程序时会补完。");
    return false;
  }
  QStringList keptFiles;
  for (const FolderSwitch::Entry& e : plan.entries)
    if (!e.kept.isEmpty() && isDatabase(e.live)) keptFiles << DataFolder::file(e.kept);
  for (const QString& name : names) {
    QString why;
    if (isDatabase(name) && !Db::open(DataFolder::file(name), Db::Kind::Ours, &why).isValid()) {
      *error = QStringLiteral("恢复后的 %1 无法打开（%2）。").arg(name, why);
      return false;
    }
  }
  *kept = keptFiles;
  return true;
}

}  // namespace

}  // namespace BackupRestore
