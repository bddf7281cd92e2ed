// mmpi-tool export --csv FILE: every stored record with raw and T-scores.
#include "core/records/CsvExport.h"
#include "cli/ToolCommands.h"

#include <cstdio>

int toolExport(const QStringList& args) {
  if (args.size() != 2 || args.first() != QLatin1String("--csv")) {
    std::fputs("用法: mmpi-tool export [--data-dir 文件夹] --csv 文件\n", stderr);
    return 2;
  }
  int rows = 0;
  QString error;
  if (!CsvExport::write(args.at(1), CsvExport::kAllRecords, {}, &rows, &error)) {
    std::fprintf(stderr, "%s\n", error.toUtf8().constData());
    return 1;
  }
  std::fprintf(stdout, "已导出 %d 条记录。\n", rows);
  return 0;
}
