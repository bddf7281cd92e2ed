// mmpi-tool erase: a person's records erased at their request, with everything kept with them.
#include "cli/ToolCommands.h"
#include "core/rights/Erasure.h"

#include <algorithm>

namespace {
int runErase(const ToolArgs& args) {
  const ToolCommand command = eraseCommand();
  if (!args.positional.isEmpty())
    return toolUsageError(command, QStringLiteral("多余的参数：%1").arg(args.positional.join(QLatin1Char(' '))));
  if (!args.isSet(QStringLiteral("id"))) return toolUsageError(command, QStringLiteral("需要 --id。"));
  const std::optional<QList<qint64>> ids = toolIdList(args.value(QStringLiteral("id")));
  if (!ids || ids->isEmpty() || std::any_of(ids->begin(), ids->end(), [](qint64 id) { return id <= 0; }))
    return toolUsageError(command, QStringLiteral("--id 应为以逗号分隔的记录序号。"));
  Erasure::Result result;
  QString error;
  if (!Erasure::erase(*ids, &result, &error)) {
    toolErr(error + QLatin1Char('\n'));
    return Exit::Refused;
  }
  toolErr(Erasure::message(result) + QLatin1Char('\n'));
  return result.missing.isEmpty() ? Exit::Done : Exit::Refused;
}
}  // namespace

ToolCommand eraseCommand() {
  ToolCommand c{QStringLiteral("erase"),
                QStringLiteral("应受试者要求删除其记录，连同") + Erasure::kWithThem,
                {QStringLiteral("--id 序号[,序号…]")},
                QStringLiteral("在一个事务中删除，数据库文件中的内容也一并清除；审计记录只记下记录序号。"
                               "说明中列出仍含有这些记录的较早备份。"),
                {{QStringLiteral("id"), QStringLiteral("要删除的记录序号，以逗号分隔"), QStringLiteral("序号,…")}},
                &runErase};
  c.right = Accounts::Right::DeleteRecords;
  return c;
}
