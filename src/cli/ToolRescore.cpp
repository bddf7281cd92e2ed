// mmpi-tool rescore: every stored record that kept its answers scored again on the data set in use.
#include "cli/ToolCommands.h"
#include "core/rescore/Rescore.h"
#include "core/session/PersonalData.h"

namespace {
int runRescore(const ToolArgs& args) {
  const ToolCommand self = rescoreCommand();
  if (!args.positional.isEmpty())
    return toolUsageError(self, QStringLiteral("多余的参数：%1").arg(args.positional.join(QLatin1Char(' '))));
  Rescore::Range range;
  for (const QString& name : {QStringLiteral("from"), QStringLiteral("to")}) {
    if (!args.isSet(name)) continue;
    const std::optional<QString> text = PersonalData::storeDate(args.value(name));
    if (!text)
      return toolUsageError(self, QStringLiteral("日期“%1”不是有效的日期（例如 2026-11-30）。").arg(args.value(name)));
    (name == QLatin1String("from") ? range.from : range.to) = QDate::fromString(*text, Qt::ISODate);
  }
  Rescore::Result result;
  QString error;
  if (!Rescore::run(range, QStringLiteral("mmpi-tool rescore"), &result, &error)) {
    toolErr(error + QLatin1Char('\n'));
    return Exit::Refused;
  }
  toolErr(QStringLiteral("重新计分完成：") + Rescore::summary(range, result) + QLatin1Char('\n'));
  return Exit::Done;
}
}  // namespace

ToolCommand rescoreCommand() {
  ToolCommand c{QStringLiteral("rescore"),
                QStringLiteral("按当前数据集重新计算已存记录的原始分（须保存了答卷）"),
                {QStringLiteral("[--from 日期] [--to 日期]")},
                QStringLiteral("导入授权数据之后，用每份记录保存的答卷按当前计分键重新计分。\n"
                               "原来的原始分连同计分所用的数据集标记存入计分历史；没有保存答卷的记录不重新\n"
                               "计分，并逐一列出。全部记录在一次事务中写入：中途失败时什么也不改。"),
                {{QStringLiteral("from"), QStringLiteral("起始测试日期（含）"), QStringLiteral("日期")},
                 {QStringLiteral("to"), QStringLiteral("结束测试日期（含）"), QStringLiteral("日期")}},
                &runRescore};
  // Replacing scores follows from the data set in use: whoever may change the set may rescore.
  c.right = Accounts::Right::EditDataSet;
  return c;
}
