// The switch journal of the data folder and the recovery at start.
#include "core/store/FolderSwitch.h"

#include "core/base/WholeFile.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace FolderSwitch {
namespace {

const QString kJournal = QStringLiteral("switch.journal");
const QString kMagic = QStringLiteral("mmpi-switch 1");

QString inFolder(const QString& name) { return DataFolder::file(name); }

void removeWithCompanions(const QString& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) QFile::remove(path + QLatin1String(suffix));
}

QByteArray journalText(const Plan& plan) {
  QStringList lines{kMagic, QStringLiteral("kind\t") + plan.kind, QStringLiteral("stamp\t") + plan.stamp};
  for (const Entry& e : plan.entries) lines << QStringLiteral("file\t%1\t%2\t%3").arg(e.live, e.staged, e.kept);
  lines << QStringLiteral("end");
  return lines.join(QLatin1Char('\n')).toUtf8() + '\n';
}

// A journal that is not whole or names a file outside the folder is refused.
bool parseJournal(const QByteArray& bytes, Plan* plan) {
  const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  if (lines.size() < 4 || lines.first() != kMagic || lines.last() != QLatin1String("end")) return false;
  auto plainName = [](const QString& n) {
    return n.isEmpty() || (!n.contains(QLatin1Char('/')) && !n.contains(QLatin1Char('\\')) &&
                           n != QLatin1String("..") && n != QLatin1String("."));
  };
  for (const QString& line : lines.mid(1, lines.size() - 2)) {
    const QStringList f = line.split(QLatin1Char('\t'));
    if (f.size() == 2 && f[0] == QLatin1String("kind")) {
      plan->kind = f[1];
    } else if (f.size() == 2 && f[0] == QLatin1String("stamp")) {
      plan->stamp = f[1];
    } else if (f.size() == 4 && f[0] == QLatin1String("file") && !f[1].isEmpty() && !f[2].isEmpty() &&
               plainName(f[1]) && plainName(f[2]) && plainName(f[3])) {
      plan->entries.append({f[1], f[2], f[3]});
    } else {
      return false;
    }
  }
  return (plan->kind == QLatin1String("import") || plan->kind == QLatin1String("restore") ||
          plan->kind == QLatin1String("create")) &&
         !plan->entries.isEmpty();
}

// A value of our meta table, read on a private connection that leaves the shared ones alone.
QString readMeta(const QString& path, const QString& key, bool* readable = nullptr) {
  const QString connection = QStringLiteral("mmpi-switch-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  QString value;
  bool ok = false;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(path);
    if (QFileInfo::exists(path) && db.open()) {
      QSqlQuery q(db);
      q.prepare(QStringLiteral("SELECT \"value\" FROM \"mmpi_meta\" WHERE \"key\" = ?"));
      q.addBindValue(key);
      ok = q.exec();
      if (ok && q.next()) value = q.value(0).toString();
      q = QSqlQuery();
      db.close();
    }
  }
  QSqlDatabase::removeDatabase(connection);
  if (readable) *readable = ok;
  return value;
}

QString setName() {
  return readMeta(DataFolder::recordsDb(), QStringLiteral("dataset")) == QLatin1String("licensed")
             ? QStringLiteral("授权数据")
             : QStringLiteral("演示数据");
}

}  // namespace

QString stagedName(const QString& live, const QString& kind) {
  if (kind == QLatin1String("import")) return live + QStringLiteral(".import");
  if (kind == QLatin1String("create")) return live + QStringLiteral(".new-set");
  return live + QStringLiteral(".restore-part");
}

bool syncFile(const QString& path) {
#ifdef Q_OS_UNIX
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
#else
  QFile f(path);
  return f.open(QIODevice::ReadWrite) && f.flush();
#endif
}

bool syncDir(const QString& dir) {
#ifdef Q_OS_UNIX
  const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
#else
  Q_UNUSED(dir);
  return true;
#endif
}

bool writeWhole(const QString& path, const QByteArray& bytes) { return WholeFile::writeAll(path, bytes, nullptr); }

bool copySynced(const QString& from, const QString& to, QString* error) {
  QFile::remove(to);
  QFile in(from);
  if (!in.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("无法读取 %1。").arg(QDir::toNativeSeparators(from));
    return false;
  }
  WholeFile out(to);
  if (!out.create(error)) return false;
  while (!in.atEnd()) {
    const QByteArray block = in.read(1 << 20);
    if (block.isEmpty()) {
      if (error) *error = QStringLiteral("无法读取 %1。").arg(QDir::toNativeSeparators(from));
      return false;
    }
    if (out.write(block) != block.size()) break;  // commit() says why
  }
  return out.commit(error);
}

bool begin(const Plan& plan, QString* error) {
  for (const Entry& e : plan.entries) {
    if (!syncFile(inFolder(e.staged))) {
      *error = QStringLiteral("无法写入 %1。").arg(e.staged);
      return false;
    }
  }
  if (!syncDir(DataFolder::path()) || !writeWhole(inFolder(kJournal), journalText(plan))) {
    QFile::remove(inFolder(kJournal));
    *error = QStringLiteral("无法在数据文件夹中写入切换记录 %1。").arg(kJournal);
    return false;
  }
  return true;
}

bool finish(const Plan& plan, QString* error) {
  for (const Entry& e : plan.entries) {
    const QString live = inFolder(e.live), staged = inFolder(e.staged);
    if (!QFileInfo::exists(staged)) continue;  // put in place before
    if (!e.kept.isEmpty()) {
      const QString kept = inFolder(e.kept);
      // The replaced file stays under its kept name, with its journal, so that the kept copy is whole.
      if (!QFileInfo::exists(kept) && QFileInfo::exists(live)) {
        bool linked = false;
#ifdef Q_OS_UNIX
        linked = ::link(QFile::encodeName(live).constData(), QFile::encodeName(kept).constData()) == 0;
#endif
        if (!linked && !copySynced(live, kept)) {
          *error = QStringLiteral("无法把 %1 保留为 %2。").arg(e.live, e.kept);
          return false;
        }
      }
      const QString wal = live + QStringLiteral("-wal");
      if (QFileInfo::exists(wal) && !QFile::rename(wal, kept + QStringLiteral("-wal"))) {
        *error = QStringLiteral("无法把 %1 保留。").arg(e.live + QStringLiteral("-wal"));
        return false;
      }
    } else {
      QFile::remove(live + QStringLiteral("-wal"));
    }
    QFile::remove(live + QStringLiteral("-shm"));
    // rename() replaces the live file in one step: the name always holds the old file or the new one.
    if (::rename(QFile::encodeName(staged).constData(), QFile::encodeName(live).constData()) != 0) {
      *error = QStringLiteral("无法放入新的 %1。").arg(e.live);
      return false;
    }
  }
  if (!syncDir(DataFolder::path()) || !QFile::remove(inFolder(kJournal)) || !syncDir(DataFolder::path())) {
    *error = QStringLiteral("无法删除切换记录 %1。").arg(kJournal);
    return false;
  }
  return true;
}

void undo(const Plan& plan) {
  for (const Entry& e : plan.entries) removeWithCompanions(inFolder(e.staged));
  syncDir(DataFolder::path());
  QFile::remove(inFolder(kJournal));
  syncDir(DataFolder::path());
}

QString workFolderTemplate(const QString& kind) { return inFolder(QStringLiteral(".work-%1-XXXXXX").arg(kind)); }

Outcome recover(QString* message) {
  message->clear();
  for (const QString& left :
       QDir(DataFolder::path())
           .entryList({QStringLiteral(".work-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
    QDir(inFolder(left)).removeRecursively();
  const QString journal = inFolder(kJournal);
  if (!QFileInfo::exists(journal)) {
    // Staged files of a switch that never reached its journal: nothing live was touched.
    for (const char* live : {"testdb.db", "db2.db", "data"})
      for (const char* kind : {"import", "restore", "create"})
        for (const char* part : {"", ".new"})
          removeWithCompanions(inFolder(stagedName(QLatin1String(live), QLatin1String(kind)) + QLatin1String(part)));
    return Outcome::Nothing;
  }
  QFile f(journal);
  Plan plan;
  if (!f.open(QIODevice::ReadOnly) || !parseJournal(f.readAll(), &plan)) {
    *message = QStringLiteral(
                   "数据文件夹中的切换记录 %1 无法读取，上次导入或恢复是否完成无法确定。"
                   "请从备份恢复数据，或重新导入数据。")
                   .arg(QDir::toNativeSeparators(journal));
    return Outcome::Failed;
  }
  f.close();
  const bool restore = plan.kind == QLatin1String("restore");
  const bool create = plan.kind == QLatin1String("create");
  bool forward = restore || create;
  if (!forward) {
    bool readable = false;
    const QString stamp = readMeta(DataFolder::recordsDb(), QStringLiteral("dataset_stamp"), &readable);
    if (!readable) {
      *message = QStringLiteral(
          "上次导入数据时程序中断，而记录数据库 testdb.db 无法读取，导入无法补完或撤销。"
          "请从备份恢复数据。");
      return Outcome::Failed;
    }
    forward = stamp == plan.stamp;
  }
  if (!forward) {
    undo(plan);
    *message =
        QStringLiteral("上次导入数据时程序中断，导入没有完成，已经撤销：现在使用的仍是原来的%1。").arg(setName());
    return Outcome::Undone;
  }
  QString error;
  if (!finish(plan, &error)) {
    *message = QStringLiteral("上次%1时程序中断，现在无法补完：%2 请检查数据文件夹是否可写，然后重新启动程序。")
                   .arg(restore  ? QStringLiteral("恢复备份")
                        : create ? QStringLiteral("建立数据文件夹")
                                 : QStringLiteral("导入数据"),
                        error);
    return Outcome::Failed;
  }
  if (create) {
    *message = QStringLiteral("上次建立数据文件夹时程序中断，现已补完：现在使用的是演示数据。");
  } else if (restore) {
    QStringList kept;
    for (const Entry& e : plan.entries)
      if (!e.kept.isEmpty() && QFileInfo::exists(inFolder(e.kept))) kept << e.kept;
    *message = QStringLiteral("上次恢复备份时程序中断，现已补完恢复：数据文件夹中是备份里的文件，现在使用的是%1。%2")
                   .arg(setName(), kept.isEmpty() ? QString()
                                                  : QStringLiteral("原来的文件保留为：") +
                                                        kept.join(QStringLiteral("、")) + QStringLiteral("。"));
  } else {
    *message = QStringLiteral("上次导入数据时程序中断，导入已写入记录数据库，现已补完：现在使用的是新导入的%1。")
                   .arg(setName());
  }
  return Outcome::Finished;
}

}  // namespace FolderSwitch
