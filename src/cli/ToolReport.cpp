// mmpi-tool report: the printed report of stored records as PDF files, laid out by the same code as
// the print preview.
#include "core/print/PrintWriter.h"
#include "core/records/StoredRecord.h"
#include "core/report/PrintReport.h"
#include "core/report/ReportBuilder.h"
#include "cli/ToolCommands.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cstdio>

namespace {
int usage() {
  std::fputs(
      "用法: mmpi-tool report [--data-dir 文件夹] --id 序号 --pdf 文件\n"
      "      mmpi-tool report [--data-dir 文件夹] --all --out 文件夹\n",
      stderr);
  return 2;
}

// One record's report into a PDF; false with the reason.
bool writeReport(const QSqlRecord& row, const QString& pdf, QString* error) {
  CurrentTestRecord& test = CurrentTest();
  StoredRecord::read(row, test);
  if (!StoredRecord::rescore(test, error)) return false;
  Report::BuildReport(test);
  ReportTitle() = QStringLiteral("明尼苏达多相人格测试报告");
  PrintWriter writer;
  PrintReport(writer, false);
  return writer.savePdf(pdf, error);
}
}  // namespace

int toolReport(const QStringList& args) {
  QString id, pdf, out;
  bool all = false;
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == QLatin1String("--id") && hasValue)
      id = args[++i];
    else if (a == QLatin1String("--pdf") && hasValue)
      pdf = args[++i];
    else if (a == QLatin1String("--out") && hasValue)
      out = args[++i];
    else if (a == QLatin1String("--all"))
      all = true;
    else
      return usage();
  }
  bool idOk = false;
  const qlonglong wanted = id.toLongLong(&idOk);
  if (all ? (out.isEmpty() || !id.isEmpty() || !pdf.isEmpty()) : (!idOk || pdf.isEmpty() || !out.isEmpty()))
    return usage();

  QString error;
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours, &error);
  if (!db.isValid()) {
    std::fprintf(stderr, "%s\n", error.toUtf8().constData());
    return 1;
  }
  if (all && !QDir().mkpath(out)) {
    std::fprintf(stderr, "无法建立文件夹 %s\n", out.toUtf8().constData());
    return 1;
  }
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(all ? QStringLiteral("SELECT * FROM \"user\" ORDER BY \"ID\"")
                : QStringLiteral("SELECT * FROM \"user\" WHERE \"ID\" = ?"));
  if (!all) q.addBindValue(wanted);
  if (!q.exec()) {
    std::fprintf(stderr, "查询记录失败：%s\n", q.lastError().text().toUtf8().constData());
    return 1;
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
      std::fprintf(stderr, "记录 %s：%s\n", serial.toUtf8().constData(), error.toUtf8().constData());
    }
  }
  if (!all && written + failed == 0) {
    std::fprintf(stderr, "没有序号为 %s 的记录。\n", id.toUtf8().constData());
    return 1;
  }
  std::fprintf(stdout, "已生成 %d 份报告。\n", written);
  return failed ? 1 : 0;
}
