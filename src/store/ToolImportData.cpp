// mmpi-tool command.
#include "shell/ToolCommands.h"

#include <cstdio>

// Reads none of its arguments, writes one line to standard error and returns 2.
int toolImportData(const QStringList&) {
  std::fputs("此命令尚未完成。\n", stderr);
  return 2;
}
