// mmpi-tool report: the printed report of stored records as PDF files, laid out by the same code as
// the print preview.
#include "cli/ToolCommands.h"
#include "core/audit/Audit.h"
#include "core/print/PrintWriter.h"
#include "core/records/StoredRecord.h"
#include "core/report/PrintReport.h"
#include "core/report/ReportBuilder.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {
// One record's report into a PDF; false with the reason.
bool writeReport(const QSqlRecord& row, const QString& pdf, QString* error) {
  CurrentTestRecord& test = CurrentTest();
  StoredRecord::read(row, test);
  StoredRecord::loadAnswers(row.value(0), test);
  if (!StoredRecord::rescore(test, error)) return false;
  Report::BuildReport(test);
  ReportTitle() = QStringLiteral("明尼苏达多相人格测试报告");
  PrintWriter writer;
  PrintReport(writer, false);
  return writer.savePdf(pdf, error);
}

int runReport(const ToolArgs& args) {
  const bool all = args.isSet(QStringLiteral("all"));
  const QString id = args.value(QStringLiteral("id")), pdf = args.value(QStringLiteral("pdf")),
                out = args.value(QStringLiteral("out"));
  if (!args.positional.isEmpty())
    return toolUsageError(reportCommand(),
                          QStringLiteral("多余的参数：%1").arg(args.positional.join(QLatin1Char(' '))));
  if (args.isSet(QStringLiteral("compare"))) {
    if (pdf.isEmpty() || all || args.isSet(QStringLiteral("id")) || args.isSet(QStringLiteral("out")))
      return toolUsageError(reportCommand(), QStringLiteral("--compare 只与 --pdf 文件 一起用。"));
    return toolReportCompare(args.value(QStringLiteral("compare")), pdf);
  }
  bool idOk = false;
  const qlonglong wanted = id.toLongLong(&idOk);
  if (all ? (out.isEmpty() || args.isSet(QStringLiteral("id")) || args.isSet(QStringLiteral("pdf")))
          : (!idOk || pdf.isEmpty() || args.isSet(QStringLiteral("out"))))
    return toolUsageError(reportCommand(),
                          all ? QStringLiteral("--all 只与 --out 文件夹 一起用。")
                          : args.isSet(QStringLiteral("id")) && !idOk
                              ? QStringLiteral("--id 应是记录的序号（数字）：%1").arg(id)
                              : QStringLiteral("请给 --id 序号 与 --pdf 文件，或 --all 与 --out 文件夹。"));

  QString error;
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours, &error);
  if (!db.isValid()) {
    toolErr(error + QLatin1Char('\n'));
    return Exit::Refused;
  }
  if (all && !QDir().mkpath(out)) {
    toolErr(QStringLiteral("无法建立文件夹 %1\n").arg(out));
    return Exit::Refused;
  }
  // The trail names every report before any is written: one row for the whole folder, or the record's.
  QList<qint64> ids;
  {
    QSqlQuery list(db);
    list.setForwardOnly(true);
    list.prepare(all ? QStringLiteral("SELECT \"ID\" FROM \"user\" ORDER BY \"ID\"")
                     : QStringLiteral("SELECT \"ID\" FROM \"user\" WHERE \"ID\" = ?"));
    if (!all) list.addBindValue(wanted);
    if (!list.exec()) {
      toolErr(QStringLiteral("查询记录失败：%1\n").arg(list.lastError().text()));
      return Exit::Refused;
    }
    while (list.next()) ids << list.value(0).toLongLong();
  }
  if (!ids.isEmpty() && !Audit::record(Audit::Action::ReportPdf, ids,
                                       all ? QStringLiteral("mmpi-tool report --all：%1 份报告写到文件夹 %2")
                                                 .arg(ids.size())
                                                 .arg(QDir::toNativeSeparators(QDir(out).absolutePath()))
                                           : QStringLiteral("mmpi-tool report：写到 %1")
                                                 .arg(QDir::toNativeSeparators(QFileInfo(pdf).absoluteFilePath())),
                                       &error)) {
    toolErr(Audit::refusal(QStringLiteral("没有生成报告"), error) + QLatin1Char('\n'));
    return Exit::Refused;
  }
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(all ? QStringLiteral("SELECT * FROM \"user\" ORDER BY \"ID\"")
                : QStringLiteral("SELECT * FROM \"user\" WHERE \"ID\" = ?"));
  if (!all) q.addBindValue(wanted);
  if (!q.exec()) {
    toolErr(QStringLiteral("查询记录失败：%1\n").arg(q.lastError().text()));
    return Exit::Refused;
  }
  int written = 0, failed = 0;
  while (q.next()) {
    const QSqlRecord row = q.record();
    const QString serial = row.value(0).toString();
    const QString path = all ? QDir(out).filePath(QStringLiteral("report-%1.pdf").arg(serial)) : pdf;
    if (writeReport(row, path, &error)) {
      ++written;
    } else {
      ++failed;
      toolErr(QStringLiteral("记录 %1：%2\n").arg(serial, error));
    }
  }
  if (q.lastError().isValid()) {
    std::fprintf(stderr, "读取记录时出错，记录数据库 testdb.db 已损坏：%s\n",
                 q.lastError().text().toUtf8().constData());
    toolErr(QStringLiteral("已生成 %1 份报告。\n").arg(written));
    return 1;
  }
  if (!all && written + failed == 0) {
    toolErr(QStringLiteral("没有序号为 %1 的记录。\n").arg(id));
    return Exit::Refused;
  }
  toolErr(QStringLiteral("已生成 %1 份报告。\n").arg(written));
  return failed ? Exit::Refused : Exit::Done;
}
}  // namespace

ToolCommand reportCommand() {
  ToolCommand c{
      QStringLiteral("report"),
      QStringLiteral("把测试记录的报告生成为 PDF 文件，版式与打印预览相同"),
      {QStringLiteral("--id 序号 --pdf 文件"), QStringLiteral("--all --out 文件夹"),
       QStringLiteral("--compare 序号,序号[,…] --pdf 文件")},
      QStringLiteral("--all 把每条记录写成 文件夹/report-序号.pdf。--compare 把同一受试者（姓名、性别相同）的 "
                     "2 至 5 条记录写成一页重测比较。"),
      {{QStringLiteral("id"), QStringLiteral("记录的序号"), QStringLiteral("序号")},
       {QStringLiteral("pdf"), QStringLiteral("这条记录的报告写到这个 PDF 文件"), QStringLiteral("文件")},
       {QStringLiteral("all"), QStringLiteral("每条记录一份报告")},
       {QStringLiteral("out"), QStringLiteral("--all 的报告写到这个文件夹"), QStringLiteral("文件夹")},
       {QStringLiteral("compare"), QStringLiteral("要比较的记录序号，以逗号分隔"), QStringLiteral("序号,序号")}},
      &runReport};
  c.draws = true;
  c.right = Accounts::Right::PrintRecords;
  return c;
}
