// mmpi-tool group: the records of a date range (and source, sex) as the group analysis window selects
// them; the list of its members, its screening list as CSV, or its group report as PDF.
#include "cli/ToolCommands.h"
#include "core/audit/Audit.h"
#include "core/groups/Group.h"
#include "core/groups/GroupPrint.h"
#include "core/groups/GroupSummary.h"
#include "core/groups/Screening.h"
#include "core/print/PrintWriter.h"
#include "core/session/PersonalData.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

namespace {
std::optional<QDate> dateOption(const ToolArgs& args, const QString& name) {
  const std::optional<QString> text = PersonalData::storeDate(args.value(name));
  if (!text) return std::nullopt;
  return QDate::fromString(*text, Qt::ISODate);
}

// Names and particulars put out are on the trail first; nothing is put out when the row cannot be.
bool listed(const QList<qint64>& ids, const QString& detail) {
  QString error;
  if (Audit::record(Audit::Action::RecordsListed, ids, detail, &error)) return true;
  toolErr(Audit::refusal(QStringLiteral("没有列出"), error) + QLatin1Char('\n'));
  return false;
}

int runGroup(const ToolArgs& args) {
  const ToolCommand self = groupCommand();
  if (!args.positional.isEmpty())
    return toolUsageError(self, QStringLiteral("多余的参数：%1").arg(args.positional.join(QLatin1Char(' '))));
  if (!args.isSet(QStringLiteral("from")) || !args.isSet(QStringLiteral("to")))
    return toolUsageError(self, QStringLiteral("请用 --from 和 --to 给出测试日期的起止。"));
  const std::optional<QDate> from = dateOption(args, QStringLiteral("from"));
  const std::optional<QDate> to = dateOption(args, QStringLiteral("to"));
  if (!from || !to)
    return toolUsageError(self,
                          QStringLiteral("日期“%1”不是有效的日期（例如 2026-11-30）。")
                              .arg(!from ? args.value(QStringLiteral("from")) : args.value(QStringLiteral("to"))));
  const bool screen = args.isSet(QStringLiteral("screen"));
  const bool report = args.isSet(QStringLiteral("report"));
  if (screen && report) return toolUsageError(self, QStringLiteral("--screen 与 --report 一次只能用一个。"));
  if (report && !args.isSet(QStringLiteral("pdf")))
    return toolUsageError(self, QStringLiteral("--report 需要 --pdf 文件。"));
  if (args.isSet(QStringLiteral("pdf")) && !report)
    return toolUsageError(self, QStringLiteral("--pdf 只与 --report 一起用。"));
  if (args.isSet(QStringLiteral("csv")) && !screen)
    return toolUsageError(self, QStringLiteral("--csv 只与 --screen 一起用。"));
  if (args.isSet(QStringLiteral("threshold")) && !screen)
    return toolUsageError(self, QStringLiteral("--threshold 只与 --screen 一起用。"));
  bool thresholdOk = true;
  const int threshold = args.isSet(QStringLiteral("threshold"))
                            ? args.value(QStringLiteral("threshold")).toInt(&thresholdOk)
                            : Groups::kDefaultThreshold;
  if (!thresholdOk || threshold < 1 || threshold > 200)
    return toolUsageError(
        self, QStringLiteral("界值“%1”应为 1 到 200 之间的整数。").arg(args.value(QStringLiteral("threshold"))));

  const Groups::Selection selection{*from, *to, args.value(QStringLiteral("source")),
                                    args.value(QStringLiteral("sex"))};
  QString sql, error;
  QVariantList binds;
  if (!Groups::buildSelection(selection, &sql, &binds, &error)) return toolUsageError(self, error);
  std::vector<Groups::Member> members;
  if (!Groups::load(sql, binds, &members, &error)) {
    toolErr(error + QLatin1Char('\n'));
    return Exit::Refused;
  }
  const QString description = Groups::describe(selection);

  if (report) {
    PrintWriter writer;
    Groups::printGroupReport(writer, false, description, Groups::summarise(members));
    if (!writer.savePdf(args.value(QStringLiteral("pdf")), &error)) {
      toolErr(error + QLatin1Char('\n'));
      return Exit::Refused;
    }
    toolErr(QStringLiteral("已写出 %1 份记录的团体报告。\n").arg(members.size()));
    return Exit::Done;
  }
  if (screen) {
    const std::vector<Groups::ScreenEntry> entries = Groups::screen(members, threshold);
    if (args.isSet(QStringLiteral("csv"))) {
      QList<qint64> ids;
      for (const Groups::ScreenEntry& e : entries) ids << e.member->id;
      if (!Audit::record(
              Audit::Action::Export, ids,
              QStringLiteral("mmpi-tool group --screen：预警名单（%1 人）写到 %2")
                  .arg(entries.size())
                  .arg(QDir::toNativeSeparators(QFileInfo(args.value(QStringLiteral("csv"))).absoluteFilePath())),
              &error)) {
        toolErr(Audit::refusal(QStringLiteral("没有导出"), error) + QLatin1Char('\n'));
        return Exit::Refused;
      }
      if (!Groups::writeScreenCsv(args.value(QStringLiteral("csv")), entries, &error)) {
        Audit::record(Audit::Action::Export, ids, QStringLiteral("mmpi-tool group --screen 未完成：%1").arg(error));
        toolErr(error + QLatin1Char('\n'));
        return Exit::Refused;
      }
      toolErr(QStringLiteral("%1 份记录中有 %2 人列入预警名单。\n").arg(members.size()).arg(entries.size()));
      return Exit::Done;
    }
    QList<qint64> ids;
    for (const Groups::ScreenEntry& e : entries) ids << e.member->id;
    if (!listed(ids, QStringLiteral("mmpi-tool group --screen：预警名单（%1 人，%2）写到标准输出")
                         .arg(entries.size())
                         .arg(description)))
      return Exit::Refused;
    QString out = Groups::screenHeadings().join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (const Groups::ScreenEntry& e : entries)
      out += Groups::screenRow(e).join(QLatin1Char('\t')) + QLatin1Char('\n');
    toolOut(out);
    return Exit::Done;
  }
  QList<qint64> ids;
  for (const Groups::Member& m : members) ids << m.id;
  if (!listed(
          ids,
          QStringLiteral("mmpi-tool group：%1 份记录的名单（%2）写到标准输出").arg(members.size()).arg(description)))
    return Exit::Refused;
  QString out;
  for (const Groups::Member& m : members)
    out += QStringList{QString::number(m.id), m.name, m.sex, m.age, m.date, m.source}.join(QLatin1Char('\t')) +
           QLatin1Char('\n');
  toolOut(out);
  return Exit::Done;
}
}  // namespace

ToolCommand groupCommand() {
  ToolCommand c{QStringLiteral("group"),
                QStringLiteral("一个团体（测试日期范围、来源、性别）的记录、预警名单或团体报告"),
                {QStringLiteral("--from 日期 --to 日期 [--source 来源] [--sex 男|女]"),
                 QStringLiteral("--from 日期 --to 日期 … --screen [--threshold 界值] [--csv 文件]"),
                 QStringLiteral("--from 日期 --to 日期 … --report --pdf 文件")},
                QStringLiteral("与“团体分析”窗口选取相同的记录。不加 --screen 或 --report 时，每行列出一份记录：\n"
                               "序号、姓名、性别、年龄、测试日期、来源，以制表符分隔。预警名单列出任一临床量表\n"
                               "中国T分达到界值（默认 70）或问卷无效的人，按最高T分排列；不给 --csv 时写到标准输出。"),
                {{QStringLiteral("from"), QStringLiteral("起始测试日期（含）"), QStringLiteral("日期")},
                 {QStringLiteral("to"), QStringLiteral("结束测试日期（含）"), QStringLiteral("日期")},
                 {QStringLiteral("source"), QStringLiteral("只取来源为此文字的记录"), QStringLiteral("来源")},
                 {QStringLiteral("sex"), QStringLiteral("只取此性别的记录（男或女）"), QStringLiteral("性别")},
                 {QStringLiteral("screen"), QStringLiteral("预警名单")},
                 {QStringLiteral("threshold"), QStringLiteral("预警界值（中国T分，默认 70）"), QStringLiteral("界值")},
                 {QStringLiteral("csv"), QStringLiteral("把预警名单写成 CSV 文件"), QStringLiteral("文件")},
                 {QStringLiteral("report"), QStringLiteral("团体报告")},
                 {QStringLiteral("pdf"), QStringLiteral("把团体报告写成 PDF 文件"), QStringLiteral("文件")}},
                &runGroup};
  c.draws = true;  // the report's charts and pages need fonts
  c.right = Accounts::Right::Statistics;
  return c;
}
