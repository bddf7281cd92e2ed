// Erasure: the records deleted with their dependents, then their bytes cleared from the store.
#include "core/rights/Erasure.h"

#include "core/archive/Archive.h"
#include "core/audit/Audit.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/Schema.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace Erasure {

QString numbers(const QList<qint64>& ids) {
  // A message or a trail detail names a person's few records; the trail's record column keeps them all.
  constexpr qsizetype kNamed = 20;
  QStringList parts;
  for (qint64 id : ids.mid(0, kNamed)) parts << QString::number(id);
  QString text = parts.join(QStringLiteral("、"));
  if (ids.size() > kNamed) text += QStringLiteral(" 等 %1 条").arg(ids.size());
  return text;
}

namespace {
// The tables whose rows can hold what was erased.
const QStringList& keptTables() {
  static const QStringList tables{QStringLiteral("user"),    Schema::kAnswersTable,  Schema::kConsentTable,
                                  Schema::kCorrectionsTable, Schema::kPaperSheets,   Schema::kPaperDifferences,
                                  Schema::kSittingPlaces,    Schema::kSittingAnswers};
  return tables;
}

// What is said when another program's open read keeps the old pages in the file.
const QString kReaderOpen = QStringLiteral("另一个程序正在读取记录数据库");

// Empties the log into the file (whose freed pages secure_delete has overwritten) and truncates it.
// A reader in the middle of a read still needs the old pages: it is waited for a few seconds only,
// not the writers' minute, so that the window does not stand still behind a long export.
bool clearFileBytes(QSqlDatabase& db, QString* why) {
  QSqlQuery q(db);
  const int wait = q.exec(QStringLiteral("PRAGMA busy_timeout")) && q.next() ? q.value(0).toInt() : -1;
  q.exec(QStringLiteral("PRAGMA busy_timeout = 3000"));
  const bool ran = q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")) && q.next();
  const bool busy = ran && q.value(0).toInt() != 0;  // another connection kept the log from being emptied
  if (!ran) *why = Db::failureText(db.databaseName(), q.lastError());
  q.finish();
  if (wait >= 0) QSqlQuery(db).exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(wait));
  if (busy) *why = kReaderOpen;
  return ran && !busy;
}

// What is said when another session on the server may still see the old rows.
const QString kSessionOpen = QStringLiteral("另一个会话正在读取这些数据表");

// A server keeps deleted rows until they are vacuumed, and a vacuum keeps those that a session still
// reading (another seat's transaction, a dump) may see: such a session makes the bytes stay.
bool clearServerBytes(QSqlDatabase& db, QString* why) {
  QSqlQuery readers(db);
  const bool othersReading =
      readers.exec(
          QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                         "pid <> pg_backend_pid() AND backend_type = 'client backend' AND backend_xmin IS NOT NULL")) &&
      readers.next() && readers.value(0).toLongLong() > 0;
  readers.finish();
  for (const QString& t : keptTables()) {
    const QString name = Db::findTable(db, t);
    if (name.isEmpty()) continue;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("VACUUM %1").arg(Db::quoteIdent(name)))) {
      *why = Db::failureText(db, Db::describe(q.lastError()));
      return false;
    }
  }
  if (othersReading) *why = kSessionOpen;
  return !othersReading;
}

}  // namespace

bool clearBytes(QSqlDatabase& db, QString* why) {
  QString reason;
  const bool cleared = Db::isServer(db) ? clearServerBytes(db, &reason) : clearFileBytes(db, &reason);
  if (why) *why = reason;
  return cleared;
}

QStringList backupsBefore() {
  Audit::Filter filter;
  filter.action = Audit::Action::Backup;
  QList<Audit::Entry> rows;
  QStringList made;
  if (!Audit::read(filter, &rows, nullptr)) return made;
  for (const Audit::Entry& e : rows)
    if (!e.detail.contains(QStringLiteral("未完成"))) made << e.localTime() + QStringLiteral("　") + e.detail;
  return made;
}

bool erase(const QList<qint64>& ids, Result* result, QString* error, const QString& reason) {
  *result = {};
  result->reason = reason;
  // As the deletion itself says it.
  const QString notDone = QStringLiteral("档案没有删除：");
  QString why;
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours, &why);
  if (!db.isValid() || !db.isOpen()) {
    if (error) *error = notDone + why;
    return false;
  }
  // The trail's row names the records erased, so numbers that are no record are set aside first.
  QList<qint64> stored;
  QSet<qint64> seen;  // a set: the numbers may be many (the records past a retention policy)
  QSqlQuery probe(db);
  probe.prepare(QStringLiteral("SELECT count(*) FROM \"user\" WHERE \"ID\" = ?"));
  for (qint64 id : ids) {
    if (seen.contains(id)) continue;
    seen << id;
    probe.bindValue(0, id);
    if (!probe.exec() || !probe.next()) {
      if (error) *error = notDone + Db::failureText(db, Db::describe(probe.lastError()));
      return false;
    }
    (probe.value(0).toInt() > 0 ? stored : result->missing) << id;
    probe.finish();
  }
  if (stored.isEmpty()) return true;
  const bool server = Db::isServer(db);
  // Deleted content overwritten with zeros on the files, for this connection while it erases.
  if (!server) QSqlQuery(db).exec(QStringLiteral("PRAGMA secure_delete = ON"));
  Archive::Deleted deleted;
  const bool ok = Archive::deleteRecords(stored, QStringLiteral("记录 %1 已删除（%2）").arg(numbers(stored), reason),
                                         &deleted, error);
  if (!server) QSqlQuery(db).exec(QStringLiteral("PRAGMA secure_delete = OFF"));
  if (!ok) return false;
  result->erased = deleted.records;
  result->missing += deleted.missing;
  result->server = server;
  if (!result->erased.isEmpty()) {
    result->bytesCleared = clearBytes(db, &result->bytesLeft);
    result->backups = backupsBefore();
  }
  return true;
}

QString message(const Result& r) {
  if (r.erased.isEmpty()) return QStringLiteral("没有删除任何记录：记录 %1 不存在。").arg(numbers(r.missing));
  QString text = QStringLiteral("记录 %1 已删除（%2），连同%3。")
                     .arg(numbers(r.erased), r.reason.isEmpty() ? kAtTheirRequest : r.reason, kWithThem);
  if (!r.missing.isEmpty()) text += QStringLiteral("\n记录 %1 不存在。").arg(numbers(r.missing));
  if (r.server && r.bytesCleared)
    text += QStringLiteral("\n数据库服务器上这些记录所在的数据表也已清理（VACUUM）。");
  else if (r.server && r.bytesLeft == kSessionOpen)
    text += QStringLiteral(
                "\n%1，服务器上还留有这些记录的内容：等它结束后，下次删除记录时，或由服务器的管理员"
                "执行 VACUUM，才会清除。")
                .arg(kSessionOpen);
  else if (r.server)
    text += QStringLiteral("\n数据库服务器上这些记录所在的数据表没有清理（%1），请服务器的管理员对它们执行 VACUUM。")
                .arg(r.bytesLeft);
  else if (r.bytesCleared)
    text += QStringLiteral("\n数据库文件中也已清除这些记录的内容。");
  else if (r.bytesLeft.isEmpty() || r.bytesLeft == kReaderOpen)
    text += QStringLiteral(
                "\n%1，文件中还留有这些记录的内容：等所有使用记录数据库的程序（包括本程序）都关闭后，"
                "或下次删除记录时，才会清除。")
                .arg(kReaderOpen);
  else
    text += QStringLiteral(
                "\n数据库文件中这些记录的内容没有清除（%1）：等程序关闭记录数据库后，或下次删除记录时，"
                "会再清除。")
                .arg(r.bytesLeft);
  return text + QLatin1Char('\n') + backupsText(r.backups);
}

QString backupsText(const QStringList& backups) {
  if (backups.isEmpty()) return QStringLiteral("审计记录中没有以前的备份。");
  // The newest first: those most likely still kept.
  QStringList newest(backups.rbegin(), backups.rend());
  const qsizetype shown = std::min<qsizetype>(newest.size(), 10);
  QString text =
      QStringLiteral("以下 %1 份较早的备份仍含有这些记录，请一并处理（删除或另行保管）：\n").arg(backups.size()) +
      QStringList(newest.mid(0, shown)).join(QLatin1Char('\n'));
  if (newest.size() > shown) text += QStringLiteral("\n……另有 %1 份更早的备份。").arg(newest.size() - shown);
  return text;
}

}  // namespace Erasure
