// mmpi-tool export --csv|--xlsx|--sav FILE: every stored record with raw and T-scores.
#include "cli/ToolCommands.h"
#include "core/audit/Audit.h"
#include "core/records/CsvExport.h"
#include "core/records/RecordSql.h"
#include "core/records/ResearchExport.h"

#include <QDir>
#include <QFileInfo>

namespace {
// The format's option name without its dashes ("csv").
QString optionName(const ResearchExport::Format& f) { return QString::fromLatin1(f.option).mid(2); }

int runExport(const ToolArgs& args) {
  if (!args.positional.isEmpty())
    return toolUsageError(exportCommand(),
                          QStringLiteral("多余的参数：%1").arg(args.positional.join(QLatin1Char(' '))));
  const ResearchExport::Format* format = nullptr;
  for (const ResearchExport::Format& f : ResearchExport::formats())
    if (args.isSet(optionName(f))) {
      if (format) return toolUsageError(exportCommand(), QStringLiteral("一次只能导出一种格式。"));
      format = &f;
    }
  if (!format) return toolUsageError(exportCommand(), QStringLiteral("请用 --csv、--xlsx 或 --sav 指定导出的文件。"));
  int rows = 0;
  QString error;
  const QString path = args.value(optionName(*format));
  const bool pseudonymise = args.isSet(QStringLiteral("pseudonymise"));
  QList<qint64> ids;
  if (!RecordSql::ids(RecordSql::allRecords(), &ids, &error) ||
      !Audit::record(Audit::Action::Export, ids,
                     QStringLiteral("mmpi-tool export：%1 条记录写到 %2%3")
                         .arg(ids.size())
                         .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()),
                              pseudonymise ? QStringLiteral("（不含姓名和地址）") : QString()),
                     &error)) {
    toolErr(Audit::refusal(QStringLiteral("没有导出"), error) + QLatin1Char('\n'));
    return Exit::Refused;
  }
  if (!format->write(path, CsvExport::kAllRecords, {}, &rows, &error, pseudonymise)) {
    Audit::record(Audit::Action::Export, ids, QStringLiteral("mmpi-tool export 未完成：%1").arg(error));
    toolErr(error + QLatin1Char('\n'));
    return Exit::Refused;
  }
  toolErr(QStringLiteral("已导出 %1 条记录。\n").arg(rows));
  return Exit::Done;
}
}  // namespace

ToolCommand exportCommand() {
  QList<QCommandLineOption> options;
  for (const ResearchExport::Format& f : ResearchExport::formats())
    options.append({optionName(f), QStringLiteral("导出为 %1").arg(f.filter), QStringLiteral("文件")});
  options.append({QStringLiteral("pseudonymise"), QStringLiteral("不导出姓名和地址（记录号 ID 仍区分各条记录）")});
  ToolCommand c{QStringLiteral("export"),
                QStringLiteral("导出全部测试记录（原始分与两种 T 分）为 CSV、Excel 或 SPSS 文件"),
                {QStringLiteral("--csv|--xlsx|--sav 文件 [--pseudonymise]")},
                QStringLiteral("CSV 为 UTF-8（带字节顺序标记）。\n"
                               "--pseudonymise 去掉姓名和地址两列，其余各列与记录号 ID 照常导出，\n"
                               "适合把数据交给研究人员。"),
                options,
                &runExport};
  c.right = Accounts::Right::ExportRecords;
  return c;
}
