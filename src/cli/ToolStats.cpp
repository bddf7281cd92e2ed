// mmpi-tool stats: the overall statistics table as tab-separated lines, computed as the window does.
#include "cli/ToolCommands.h"
#include "core/stats/StatsTable.h"

#include <cstdio>

int toolStats(const QStringList& args) {
  if (!args.isEmpty()) {
    std::fputs("用法: mmpi-tool stats [--data-dir 文件夹]\n", stderr);
    return 2;
  }
  Stats::Table table;
  QString error;
  if (!Stats::compute(&table, &error)) {
    std::fprintf(stderr, "%s\n", error.toUtf8().constData());
    return 1;
  }
  QString out = QStringLiteral("样本总数:\t") + Stats::countText(table.count) + QLatin1Char('\n');
  for (const QStringList& row : Stats::cells(table)) out += row.join(QLatin1Char('\t')) + QLatin1Char('\n');
  std::fputs(out.toUtf8().constData(), stdout);
  if (table.tooFewForSD) std::fputs("样本数不足，无法统计标准差！\n", stderr);
  return 0;
}
