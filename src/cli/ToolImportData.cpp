// mmpi-tool import-data DIR: load a licensed data set from its text files.
#include "cli/ToolCommands.h"
#include "core/audit/Audit.h"
#include "core/store/DataSetImport.h"

#include <QDir>
#include <QFileInfo>

namespace {
int runImportData(const ToolArgs& args) {
  if (args.positional.size() != 1)
    return toolUsageError(importDataCommand(), args.positional.isEmpty() ? QStringLiteral("缺少数据文件夹。")
                                                                         : QStringLiteral("只能给一个数据文件夹。"));
  const QString dir = args.positional.first();
  if (!QFileInfo(dir).isDir()) {
    toolErr(QStringLiteral("数据文件夹 %1 不存在。\n导入未完成。\n").arg(QDir::toNativeSeparators(dir)));
    return Exit::Refused;
  }
  QString why;
  if (!Audit::record(Audit::Action::ImportDataSet, {},
                     QStringLiteral("mmpi-tool import-data：从文件夹 %1")
                         .arg(QDir::toNativeSeparators(QFileInfo(dir).absoluteFilePath())),
                     &why)) {
    toolErr(Audit::refusal(QStringLiteral("没有导入"), why) + QLatin1Char('\n'));
    return Exit::Refused;
  }
  QStringList faults;
  QString done;
  if (!DataSetImport::run(dir, &faults, &done)) {
    Audit::record(Audit::Action::ImportDataSet, {},
                  QStringLiteral("mmpi-tool import-data：从文件夹 %1 的导入未完成：%2")
                      .arg(QDir::toNativeSeparators(QFileInfo(dir).absoluteFilePath()), faults.value(0)));
    for (const QString& f : faults) toolErr(f + QLatin1Char('\n'));
    toolErr(QStringLiteral("导入未完成。\n"));
    return Exit::Refused;
  }
  toolErr(done + QLatin1Char('\n'));
  return Exit::Done;
}
}  // namespace

ToolCommand importDataCommand() {
  ToolCommand c{QStringLiteral("import-data"),
                QStringLiteral("导入授权数据（题目、计分键、常模与分析文本），测试记录保持不变"),
                {QStringLiteral("数据文件夹")},
                QStringLiteral("数据文件夹中应有 items.tsv、key.tsv、tfen.tsv、chtfen.tsv 与 data 五个文件；\n"
                               "先检查全部文件，有误时什么也不改。"),
                {},
                &runImportData};
  c.right = Accounts::Right::EditDataSet;
  return c;
}
