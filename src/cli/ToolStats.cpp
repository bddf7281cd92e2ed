// mmpi-tool stats: the overall statistics table as tab-separated lines, computed as the window does.
#include "cli/ToolCommands.h"
#include "core/stats/StatsTable.h"

namespace {
int runStats(const ToolArgs& args) {
  // The command takes no positional arguments, so a stray one is refused before anything is
  // computed.
  if (!args.positional.isEmpty())
    return toolUsageError(statsCommand(), QStringLiteral("多余的参数：%1").arg(args.positional.join(QLatin1Char(' '))));
  Stats::Table table;
  QString error;
  if (!Stats::compute(&table, &error)) {
    toolErr(error + QLatin1Char('\n'));
    return Exit::Refused;
  }
  // The first line holds the sample count, and each row of cells follows with its columns joined
  // by tabs.
  QString out = QStringLiteral("样本总数:\t") + Stats::countText(table.count) + QLatin1Char('\n');
  for (const QStringList& row : Stats::cells(table)) out += row.join(QLatin1Char('\t')) + QLatin1Char('\n');
  toolOut(out);
  // Too few samples for a standard deviation is only a warning: the table is already out and the
  // command still ends with Done.
  if (table.tooFewForSD) toolErr(QStringLiteral("样本数不足，无法统计标准差！\n"));
  return Exit::Done;
}
}  // namespace

ToolCommand statsCommand() {
  ToolCommand c{QStringLiteral("stats"),
                QStringLiteral("总体统计表（各因子的例数、均数与标准差），以制表符分隔"),
                {QString()},
                {},
                {},
                &runStats};
  c.right = Accounts::Right::Statistics;
  return c;
}
