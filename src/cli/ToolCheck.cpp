// mmpi-tool check: the statistics' sums counted afresh from the records and put right where they
// differ.
#include "cli/ToolCommands.h"
#include "core/store/Aggregates.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"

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
                QStringLiteral("按全部记录重新核对统计汇总"),
                {QString()},
                QStringLiteral("总体统计与样本概况所用的汇总（例数、各因子之和与平方和）按全部记录重新计算，"
                               "与保存的不符时改正。"),
                {},
                &runCheck};
  c.right = Accounts::Right::BackupRestore;
  return c;
}
