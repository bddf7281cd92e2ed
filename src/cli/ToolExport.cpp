// mmpi-tool export --csv|--xlsx|--sav FILE: every stored record with raw and T-scores.
#include "cli/ToolCommands.h"
#include "core/records/CsvExport.h"
#include "core/records/ResearchExport.h"

#include <cstdio>

int toolExport(const QStringList& args) {
  const ResearchExport::Format* format = nullptr;
  for (const ResearchExport::Format& f : ResearchExport::formats())
    if (args.size() == 2 && args.first() == QLatin1String(f.option)) format = &f;
  if (!format) {
    std::fputs("用法: mmpi-tool export [--data-dir 文件夹] --csv|--xlsx|--sav 文件\n", stderr);
    return 2;
  }
  int rows = 0;
  QString error;
  if (!format->write(args.at(1), CsvExport::kAllRecords, {}, &rows, &error)) {
    std::fprintf(stderr, "%s\n", error.toUtf8().constData());
    return 1;
  }
  std::fprintf(stdout, "已导出 %d 条记录。\n", rows);
  return 0;
}
