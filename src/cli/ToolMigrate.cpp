// mmpi-tool migrate --to URL: this seat's records into the shared server.
#include "cli/ToolCommands.h"
#include "core/audit/Audit.h"
#include "core/records/RecordSql.h"
#include "core/store/DataFolder.h"
#include "core/store/Migrate.h"
#include "core/store/Server.h"

namespace {
const QString kTo = QStringLiteral("to");

int runMigrate(const ToolArgs& args) {
  if (!args.positional.isEmpty())
    return toolUsageError(migrateCommand(),
                          QStringLiteral("多余的参数：%1").arg(args.positional.join(QLatin1Char(' '))));
  if (!args.isSet(kTo)) return toolUsageError(migrateCommand(), QStringLiteral("缺少 --to 连接地址。"));
  const QString url = args.value(kTo);
  QString error;
  if (!Server::parse(url, &error)) return toolUsageError(migrateCommand(), error);
  // The seat's trail names every record of the files before any is copied, and then says how the run
  // ended: a run that is killed leaves its first row alone, which says what that means.
  QList<qint64> ids;
  if (!RecordSql::ids(RecordSql::allRecords(), &ids, &error) ||
      !Audit::record(Audit::Action::Export, ids,
                     QStringLiteral("mmpi-tool migrate 开始：把本机 %1 条记录复制到数据库服务器 %2"
                                    "（此前已复制的不再复制；其后没有“迁移完成”一行即未完成）")
                         .arg(ids.size())
                         .arg(Server::parse(url)->display()),
                     &error)) {
    toolErr(Audit::refusal(QStringLiteral("没有复制"), error) + QLatin1Char('\n'));
    return Exit::Refused;
  }
  Migrate::Outcome out;
  if (!Migrate::run(DataFolder::recordsDb(), DataFolder::keyDb(), url, &out, &error)) {
    Audit::record(Audit::Action::Export, {}, QStringLiteral("mmpi-tool migrate 未完成：%1").arg(error));
    toolErr(error + QLatin1Char('\n'));
    return Exit::Refused;
  }
  Audit::record(Audit::Action::Export, {},
                QStringLiteral("mmpi-tool migrate 迁移完成：已复制 %1 条到%2，%3 条此前已复制")
                    .arg(out.copied)
                    .arg(out.server)
                    .arg(out.already));
  if (out.dataSet)
    toolErr(QStringLiteral("%1 是新的数据库：已建立数据表，并复制了本机的题目、常模与计分键。\n").arg(out.server));
  toolErr(QStringLiteral("本机共有 %1 条记录：已复制 %2 条到%3，%4 条此前已复制，未重复复制。\n")
              .arg(out.records)
              .arg(out.copied)
              .arg(out.server)
              .arg(out.already));
  if (out.normSets || out.normSetsAlready)
    toolErr(QStringLiteral("本地常模：已复制 %1 套，%2 套此前已复制。\n").arg(out.normSets).arg(out.normSetsAlready));
  if (out.sheets || out.sheetsAlready)
    toolErr(QStringLiteral("答卷录入：已复制 %1 份，%2 份此前已复制。\n").arg(out.sheets).arg(out.sheetsAlready));
  return Exit::Done;
}
}  // namespace

ToolCommand migrateCommand() {
  ToolCommand c{QStringLiteral("migrate"),
                QStringLiteral("把本机数据文件夹里的记录复制到数据库服务器"),
                {QStringLiteral("--to postgresql://用户@主机/数据库")},
                QStringLiteral("读的总是数据文件夹里的文件（--database 与设置不影响它）。全部记录在一个事务里复制，\n"
                               "由服务器编号并逐行核对；本机的本地常模与答卷录入一同复制并核对。\n"
                               "再次运行时，已复制过的记录、常模与答卷不会重复复制。\n"
                               "服务器上的数据库还没有数据表时，先建立数据表并复制本机的题目、常模与计分键。\n"
                               "密码不写在地址里：用 ~/.pgpass（或 PGPASSFILE），或在终端上按提示输入。"),
                {{kTo, QStringLiteral("目标数据库服务器的连接地址"), QStringLiteral("连接地址")}},
                &runMigrate};
  c.seatFiles = true;
  c.right = Accounts::Right::BackupRestore;
  return c;
}
