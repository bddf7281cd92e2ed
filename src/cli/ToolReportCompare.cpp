// mmpi-tool report --compare: two to five stored tests of one subject compared on one page, as PDF.
#include "cli/ToolCommands.h"
#include "core/audit/Audit.h"
#include "core/print/PrintWriter.h"
#include "core/report/Comparison.h"

#include <QDir>
#include <QFileInfo>

int toolReportCompare(const QString& idList, const QString& pdf) {
  QList<qint64> ids;
  for (const QString& part : idList.split(QLatin1Char(','))) {
    bool ok = false;
    const qint64 id = part.trimmed().toLongLong(&ok);
    if (!ok) {
      return toolUsageError(reportCommand(),
                            QStringLiteral("“%1”不是记录序号；--compare 需要以逗号分隔的 2 至 5 个序号。").arg(part));
    }
    ids << id;
  }
  Comparison::Data data;
  QString error;
  if (!Comparison::load(ids, &data, &error)) {
    toolErr(error + QLatin1Char('\n'));
    return Exit::Refused;
  }
  if (!Audit::record(Audit::Action::ReportPdf, ids,
                     QStringLiteral("mmpi-tool report --compare：重测比较写到 %1")
                         .arg(QDir::toNativeSeparators(QFileInfo(pdf).absoluteFilePath())),
                     &error)) {
    toolErr(Audit::refusal(QStringLiteral("没有生成重测比较"), error) + QLatin1Char('\n'));
    return Exit::Refused;
  }
  PrintWriter writer;
  Comparison::print(writer, false, data);
  if (!writer.savePdf(pdf, &error)) {
    toolErr(error + QLatin1Char('\n'));
    return Exit::Refused;
  }
  toolErr(QStringLiteral("已生成 %1 的 %2 次测试比较。\n").arg(data.name).arg(ids.size()));
  return Exit::Done;
}
