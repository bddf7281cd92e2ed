// mmpi-tool retention: the records past the retention policy, listed, or processed
// (deleted or pseudonymised) with --apply.
#include "cli/ToolCommands.h"
#include "core/audit/Audit.h"
#include "core/base/Clock.h"
#include "core/rights/Retention.h"

namespace {
int runRetention(const ToolArgs& args) {
  const ToolCommand command = retentionCommand();
  if (!args.positional.isEmpty())
    return toolUsageError(command, QStringLiteral("多余的参数：%1").arg(args.positional.join(QLatin1Char(' '))));
  const Retention::Policy policy = Retention::policy();
  if (!policy.on()) {
    toolErr(QStringLiteral("未设定保存期限，没有要处理的记录（管理员在程序的“系统文件 › 保存期限…”中设定）。\n"));
    return Exit::Done;
  }
  const QString rule = Retention::describe(policy);
  QString error;
  if (args.isSet(QStringLiteral("apply"))) {
    Retention::Outcome outcome;
    if (!Retention::applyAll(policy, &outcome, &error)) {
      toolErr(error + QLatin1Char('\n'));
      return Exit::Refused;
    }
    toolErr(outcome.done.isEmpty() && outcome.notDue.isEmpty()
                ? QStringLiteral("保存期限：%1。没有已过保存期限的记录。\n").arg(rule)
                : Retention::message(outcome) + QLatin1Char('\n'));
    return Exit::Done;
  }
  QList<Retention::Due> due;
  if (!Retention::due(policy, &due, &error)) {
    toolErr(error + QLatin1Char('\n'));
    return Exit::Refused;
  }
  QList<qint64> ids;
  for (const Retention::Due& d : due) ids << d.id;
  if (ids.isEmpty()) {
    toolErr(QStringLiteral("保存期限：%1。没有已过保存期限的记录。\n").arg(rule));
    return Exit::Done;
  }
  // Names put out are on the trail first; nothing is put out when the row cannot be.
  if (!Audit::record(Audit::Action::RecordsListed, ids,
                     QStringLiteral("mmpi-tool retention：已过保存期限的 %1 条记录的名单写到标准输出").arg(ids.size()),
                     &error)) {
    toolErr(Audit::refusal(QStringLiteral("没有列出"), error) + QLatin1Char('\n'));
    return Exit::Refused;
  }
  QString out;
  for (const Retention::Due& d : due)
    out += QStringList{QString::number(d.id), Clock::dateText(d.tested), d.name, d.sex}.join(QLatin1Char('\t')) +
           QLatin1Char('\n');
  toolOut(out);
  toolErr(QStringLiteral("保存期限：%1。以上 %2 条记录已过保存期限；用 --apply %3。\n")
              .arg(rule)
              .arg(ids.size())
              .arg(Retention::actionName(policy.action)));
  return Exit::Done;
}
}  // namespace

ToolCommand retentionCommand() {
  ToolCommand c{QStringLiteral("retention"),
                QStringLiteral("列出已过保存期限的记录，或按保存期限删除、匿名保存它们"),
                {QString(), QStringLiteral("--apply")},
                QStringLiteral("保存期限由管理员在程序中设定（测试后保存几年，然后删除或匿名保存）。不加 --apply 时，\n"
                               "每行列出一份已过期限的记录：序号、测试日期、姓名、性别，以制表符分隔。\n"
                               "--apply 在一个事务中处理全部这些记录，审计记录只记下数目和记录序号。"),
                {{QStringLiteral("apply"), QStringLiteral("处理（删除或匿名保存）已过保存期限的记录")}},
                &runRetention};
  c.right = Accounts::Right::DeleteRecords;
  return c;
}
