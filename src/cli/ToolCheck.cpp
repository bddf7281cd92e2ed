// mmpi-tool check: every page of both databases read, and the statistics' sums counted afresh from
// the records and put right where they differ.
#include "cli/ToolCommands.h"
#include "core/store/Aggregates.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/Schema.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace {
// Counts the sums from the records and writes them where the kept ones differ or are missing, all in
// one writing transaction, so that no record saved meanwhile is missed. *repaired says whether they
// had to be written.
bool recount(QSqlDatabase& db, bool* repaired, QString* error) {
  const bool server = Db::isServer(db);
  QSqlQuery q(db);
  auto fail = [&](const QString& why) {
    if (error) *error = QStringLiteral("统计汇总未能重新计算（数据未作改动）：%1").arg(Db::failureText(db, why));
    q.exec(QStringLiteral("ROLLBACK"));
    return false;
  };
  if (!q.exec(server ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE")))
    return fail(Db::describe(q.lastError()));
  if (server && !q.exec(QStringLiteral("LOCK TABLE \"user\" IN SHARE ROW EXCLUSIVE MODE")))
    return fail(Db::describe(q.lastError()));
  QString why;
  Aggregates::Sums counted, kept;
  if (!Aggregates::present(db)) {
    // Table or triggers gone: made again, which counts the sums as well.
    for (const QString& s : Aggregates::createSql(server))
      if (!q.exec(s)) return fail(Db::describe(q.lastError()));
    *repaired = true;
  } else {
    if (!Aggregates::scan(db, &counted, &why)) return fail(why);
    const bool same = Aggregates::read(db, &kept, &why) && kept == counted;
    *repaired = !same;
    if (!same && !Aggregates::write(db, counted, &why)) return fail(why);
  }
  if (!q.exec(QStringLiteral("COMMIT"))) return fail(Db::describe(q.lastError()));
  return true;
}

int runCheck(const ToolArgs& args) {
  if (!args.positional.isEmpty())
    return toolUsageError(checkCommand(), QStringLiteral("多余的参数：%1").arg(args.positional.join(QLatin1Char(' '))));
  bool damaged = false;
  if (!DataFolder::onServer()) {
    for (const auto& [path, records] :
         {std::pair{DataFolder::recordsDb(), true}, std::pair{DataFolder::keyDb(), false}}) {
      const QString name = QFileInfo(path).fileName();
      QString error;
      QSqlDatabase db = Db::open(path, Db::Kind::Ours, &error);
      // The start read every page already when the folder had not been closed cleanly.
      if (db.isValid() && (DataFolder::fullyChecked() || Schema::checkIntact(db, name, records, &error))) {
        toolOut(QStringLiteral("%1：每一页都完好。\n").arg(name));
      } else {
        toolErr(error + QLatin1Char('\n'));
        damaged = true;
      }
    }
    if (damaged) return Exit::Refused;
  }
  QString error;
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours, &error);
  bool repaired = false;
  if (!db.isValid() || !recount(db, &repaired, &error)) {
    toolErr(error + QLatin1Char('\n'));
    return Exit::Refused;
  }
  toolOut(repaired ? QStringLiteral("统计汇总与记录不符，已按全部记录重新计算。\n")
                   : QStringLiteral("统计汇总与记录相符。\n"));
  return Exit::Done;
}
}  // namespace

ToolCommand checkCommand() {
  ToolCommand c{QStringLiteral("check"),
                QStringLiteral("检查数据库的每一页，并按全部记录重新核对统计汇总"),
                {QString()},
                QStringLiteral("读出 testdb.db 与 db2.db 的每一页；有损坏时说出损坏的文件与恢复的办法，退出码为 1。"
                               "总体统计与样本概况所用的汇总（例数、各因子之和与平方和）按全部记录重新计算，"
                               "与保存的不符时改正。在数据库服务器上只核对统计汇总。"),
                {},
                &runCheck};
  c.right = Accounts::Right::BackupRestore;
  return c;
}
