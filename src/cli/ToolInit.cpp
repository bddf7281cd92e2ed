// mmpi-tool init DIR: a new data folder from the data set shipped with the program.
#include "cli/ToolCommands.h"
#include "core/store/DataFolder.h"

#include <QDir>

namespace {
int runInit(const ToolArgs& args) {
  if (args.isSet(QStringLiteral("data-dir")))
    return toolUsageError(initCommand(), QStringLiteral("新数据文件夹写在 init 之后，不用 --data-dir。"));
  if (args.positional.size() != 1)
    return toolUsageError(initCommand(), args.positional.isEmpty() ? QStringLiteral("缺少要建立的文件夹。")
                                                                   : QStringLiteral("只能给一个文件夹。"));
  const QString dir = args.positional.first();
  QString error;
  if (!DataFolder::create(dir, &error)) {
    toolErr(error + QLatin1Char('\n'));
    return Exit::Refused;
  }
  toolErr(QStringLiteral("已建立数据文件夹 %1（演示数据集）。\n").arg(QDir::toNativeSeparators(dir)));
  return Exit::Done;
}
}  // namespace

ToolCommand initCommand() {
  ToolCommand c{QStringLiteral("init"),
                QStringLiteral("用程序自带的数据集建立新的数据文件夹"),
                {QStringLiteral("文件夹")},
                QStringLiteral("文件夹应尚不存在或是空的；已是数据文件夹（有 testdb.db）或有其他文件时不作改动。"),
                {},
                &runInit};
  c.needsDataFolder = false;
  return c;
}
