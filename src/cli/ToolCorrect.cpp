// mmpi-tool correct: a stored record's personal data corrected, with the reason, on the trail.
#include "cli/ToolCommands.h"
#include "core/rights/Correction.h"

namespace {
int runCorrect(const ToolArgs& args) {
  const ToolCommand command = correctCommand();
  if (!args.positional.isEmpty())
    return toolUsageError(command, QStringLiteral("多余的参数：%1").arg(args.positional.join(QLatin1Char(' '))));
  bool ok = false;
  const qint64 id = args.value(QStringLiteral("id")).toLongLong(&ok);
  if (!args.isSet(QStringLiteral("id")) || !ok || id <= 0)
    return toolUsageError(command, QStringLiteral("需要 --id 记录序号。"));
  if (!args.isSet(QStringLiteral("set")))
    return toolUsageError(command, QStringLiteral("需要至少一个 --set 栏目=新值。"));
  if (!args.isSet(QStringLiteral("reason")))
    return toolUsageError(command, QStringLiteral("需要 --reason 更正的原因。"));
  PersonalTexts texts;
  QString error;
  if (!Correction::current(id, &texts, &error)) {
    toolErr(error + QLatin1Char('\n'));
    return Exit::Refused;
  }
  const PersonalTexts shown = texts;
  for (const QString& pair : args.parser.values(QStringLiteral("set"))) {
    const qsizetype eq = pair.indexOf(QLatin1Char('='));
    int field = -1;
    for (int i = 0; eq > 0 && i < PersonalFields::kCount; ++i)
      if (PersonalFields::column(i) == pair.left(eq).trimmed()) field = i;
    if (field < 0)
      return toolUsageError(command, QStringLiteral("--set 应为“栏目=新值”，栏目是姓名、性别、年龄、文化、职业、民族、"
                                                    "测试日期、来源或地址：%1")
                                         .arg(pair));
    *texts.personalTexts()[field] = pair.mid(eq + 1);
  }
  QStringList changes;
  if (!Correction::correct(id, shown, texts, args.value(QStringLiteral("reason")), &changes, &error)) {
    toolErr(error + QLatin1Char('\n'));
    return Exit::Refused;
  }
  toolErr(changes.isEmpty() ? QStringLiteral("记录 %1 的资料与给出的相同，没有改动。\n").arg(id)
                            : QStringLiteral("记录 %1 已更正：%2\n").arg(id).arg(changes.join(QStringLiteral("；"))));
  return Exit::Done;
}
}  // namespace

ToolCommand correctCommand() {
  ToolCommand c{QStringLiteral("correct"),
                QStringLiteral("更正一条记录的个人资料，写明原因，记入审计记录"),
                {QStringLiteral("--id 序号 --set 栏目=新值 [--set 栏目=新值…] --reason 原因")},
                QStringLiteral("按个人资料窗口的规则检查新值；原值、新值和原因随记录保存（删除记录时一并删除），"
                               "审计记录只写更正了哪些栏目。分数不变，"
                               "只有性别改变时按保存的答案重新计分（没有保存答案的记录不能改变性别）。"),
                {{QStringLiteral("id"), QStringLiteral("要更正的记录序号"), QStringLiteral("序号")},
                 {QStringLiteral("set"), QStringLiteral("一个栏目的新值，如 姓名=张三"), QStringLiteral("栏目=新值")},
                 {QStringLiteral("reason"), QStringLiteral("更正的原因"), QStringLiteral("原因")}},
                &runCorrect};
  c.right = Accounts::Right::CorrectRecords;
  return c;
}
