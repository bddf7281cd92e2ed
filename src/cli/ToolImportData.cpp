// mmpi-tool import-data DIR: load a licensed data set from its text files.
#include "cli/ToolCommands.h"
#include "core/store/DataSetImport.h"

#include <cstdio>

int toolImportData(const QStringList& args) {
  if (args.size() != 1) {
    std::fputs("用法: mmpi-tool import-data [--data-dir 文件夹] 数据文件夹\n", stderr);
    return 2;
  }
  QStringList faults;
  if (!DataSetImport::run(args.first(), &faults)) {
    for (const QString& f : faults) std::fprintf(stderr, "%s\n", f.toUtf8().constData());
    std::fputs("导入未完成。\n", stderr);
    return 1;
  }
  std::fputs("导入完成：题目、计分键、常模与分析文本已替换，测试记录保持不变。\n", stdout);
  return 0;
}
