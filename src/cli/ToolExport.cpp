// mmpi-tool export --csv|--xlsx|--sav FILE: every stored record with raw and T-scores.
#include "cli/ToolCommands.h"
#include "core/records/CsvExport.h"
#include "core/records/ResearchExport.h"

#include <cstdio>

int toolExport(const QStringList& args) {
  using Writer = bool (*)(const QString&, const QString&, const QVariantList&, int*, QString*);
  const std::pair<const char*, Writer> formats[] = {
      {"--csv", CsvExport::write}, {"--xlsx", ResearchExport::writeXlsx}, {"--sav", ResearchExport::writeSav}};
  Writer writer = nullptr;
  for (const auto& [option, write] : formats)
    if (args.size() == 2 && args.first() == QLatin1String(option)) writer = write;
  if (!writer) {
    std::fputs("用法: mmpi-tool export [--data-dir 文件夹] --csv|--xlsx|--sav 文件\n", stderr);
    return 2;
  }
  int rows = 0;
  QString error;
  if (!writer(args.at(1), CsvExport::kAllRecords, {}, &rows, &error)) {
    std::fprintf(stderr, "%s\n", error.toUtf8().constData());
    return 1;
  }
  std::fprintf(stdout, "已导出 %d 条记录。\n", rows);
  return 0;
}
