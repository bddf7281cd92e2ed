// mmpi-tool subject: a copy of one person's data (every record of the name and sex, chosen among
// namesakes) as a JSON file and a readable PDF in a folder.
#include "cli/ToolCommands.h"
#include "core/rights/SubjectCopy.h"

#include <QDir>

namespace {
QString listOf(const QList<SubjectCopy::Candidate>& all) {
  QString text;
  for (const SubjectCopy::Candidate& c : all)
    text += QStringLiteral("  %1\t%2\t%3\t%4岁\t%5\t%6\t%7\n")
                .arg(c.id)
                .arg(c.texts.name, c.texts.sex, c.texts.age, c.texts.test_date, c.texts.source, c.texts.address);
  return text;
}

int runSubject(const ToolArgs& args) {
  const ToolCommand command = subjectCommand();
  if (!args.positional.isEmpty())
    return toolUsageError(command, QStringLiteral("多余的参数：%1").arg(args.positional.join(QLatin1Char(' '))));
  if (!args.isSet(QStringLiteral("name")) || !args.isSet(QStringLiteral("sex")) || !args.isSet(QStringLiteral("out")))
    return toolUsageError(command, QStringLiteral("需要 --name、--sex 和 --out。"));
  const QString sex = args.value(QStringLiteral("sex"));
  if (sex != QStringLiteral("男") && sex != QStringLiteral("女"))
    return toolUsageError(command, QStringLiteral("--sex 应为“男”或“女”。"));
  QString error;
  std::optional<QList<SubjectCopy::Candidate>> all =
      SubjectCopy::candidates(args.value(QStringLiteral("name")), sex, &error);
  if (!all) {
    toolErr(error + QLatin1Char('\n'));
    return Exit::Refused;
  }
  if (args.isSet(QStringLiteral("birth"))) {
    bool ok = false;
    const int year = args.value(QStringLiteral("birth")).toInt(&ok);
    if (!ok || year < 1900 || year > 2100)
      return toolUsageError(command, QStringLiteral("--birth 应为出生年份，例如 1990。"));
    *all = SubjectCopy::bornIn(*all, year);
  }
  QList<qint64> ids;
  if (args.isSet(QStringLiteral("id"))) {
    QList<qint64> offered;
    for (const SubjectCopy::Candidate& c : *all) offered << c.id;
    const std::optional<QList<qint64>> given = toolIdList(args.value(QStringLiteral("id")));
    if (!given) return toolUsageError(command, QStringLiteral("--id 应为以逗号分隔的记录序号。"));
    for (qint64 id : *given)
      if (!offered.contains(id)) {
        toolErr(QStringLiteral("记录 %1 不是这个姓名和性别的记录。\n").arg(id));
        return Exit::Refused;
      }
    ids = *given;
  } else {
    if (all->isEmpty()) {
      toolErr(QStringLiteral("没有这个姓名和性别的记录。\n"));
      return Exit::Refused;
    }
    if (!SubjectCopy::onePerson(*all)) {
      toolErr(QStringLiteral("有同名同性别、地址不同的记录，可能不是同一个人。请用 --id 选出这个人的记录：\n") +
              listOf(*all));
      return Exit::Refused;
    }
    for (const SubjectCopy::Candidate& c : *all) ids << c.id;
  }
  const QString out = args.value(QStringLiteral("out"));
  if (!SubjectCopy::write(ids, out, &error)) {
    toolErr(error + QLatin1Char('\n'));
    return Exit::Refused;
  }
  toolErr(QStringLiteral("已把 %1 条记录的资料写到 %2（%3、%4）。\n")
              .arg(ids.size())
              .arg(QDir::toNativeSeparators(out), SubjectCopy::jsonName(), SubjectCopy::pdfName()));
  return Exit::Done;
}
}  // namespace

ToolCommand subjectCommand() {
  ToolCommand c{QStringLiteral("subject"),
                QStringLiteral("一个受试者本人资料的副本（JSON 和 PDF），应受试者的要求"),
                {QStringLiteral("--name 姓名 --sex 男|女 [--birth 年份] [--id 序号,…] --out 文件夹")},
                QStringLiteral("副本包括这个人的每条记录：个人资料、分数、答案、知情同意、纸质答卷录入、团体施测，"
                               "以及涉及这些记录的审计记录。同名同性别而地址不同的记录可能属于不同的人，"
                               "这时列出它们，须用 --id 选出；--birth 只取按测试日期和年龄推算生于该年的记录。"),
                {{QStringLiteral("name"), QStringLiteral("受试者的姓名"), QStringLiteral("姓名")},
                 {QStringLiteral("sex"), QStringLiteral("受试者的性别"), QStringLiteral("男|女")},
                 {QStringLiteral("birth"), QStringLiteral("受试者的出生年份"), QStringLiteral("年份")},
                 {QStringLiteral("id"), QStringLiteral("只取这些记录（以逗号分隔）"), QStringLiteral("序号,…")},
                 {QStringLiteral("out"), QStringLiteral("副本写到这个已有的文件夹"), QStringLiteral("文件夹")}},
                &runSubject};
  c.draws = true;
  c.right = Accounts::Right::ExportRecords;
  return c;
}
