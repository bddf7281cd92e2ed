// mmpi-tool audit [--since DATE] [--until DATE]: the audit trail as tab-separated lines.
#include "cli/ToolCommands.h"
#include "core/accounts/Operator.h"
#include "core/audit/Audit.h"

#include <QDate>

namespace {
const QString kSince = QStringLiteral("since");
const QString kUntil = QStringLiteral("until");

// A calendar day as 2024-05-01 or 2024.05.01; nothing for any other text or an impossible day.
std::optional<QDate> day(QString text) {
  text = text.trimmed().replace(QLatin1Char('.'), QLatin1Char('-'));
  const QDate d = QDate::fromString(text, QStringLiteral("yyyy-M-d"));
  if (!d.isValid()) return std::nullopt;
  return d;
}

// A cell on one line: tabs and line breaks inside it would shift the columns.
QString flat(QString cell) {
  for (QChar& c : cell)
    if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) c = QLatin1Char(' ');
  return cell;
}

int runAudit(const ToolArgs& args) {
  if (!args.positional.isEmpty())
    return toolUsageError(auditCommand(), QStringLiteral("多余的参数：%1").arg(args.positional.join(QLatin1Char(' '))));
  Audit::Filter filter;
  for (const auto& [option, bound] : {std::pair{kSince, &filter.since}, std::pair{kUntil, &filter.until}}) {
    if (!args.isSet(option)) continue;
    const auto d = day(args.value(option));
    if (!d)
      return toolUsageError(
          auditCommand(),
          QStringLiteral("--%1 的日期 %2 不是有效的日期（应写作 2024-05-01）。").arg(option, args.value(option)));
    *bound = *d;
  }
  if (filter.since.isValid() && filter.until.isValid() && filter.since > filter.until)
    return toolUsageError(auditCommand(), QStringLiteral("--since 的日期晚于 --until 的日期。"));
  QList<Audit::Entry> rows;
  QString error;
  if (!Audit::read(filter, &rows, &error)) {
    toolErr(error + QLatin1Char('\n'));
    return Exit::Refused;
  }
  QString out = Audit::headings().join(QLatin1Char('\t')) + QLatin1Char('\n');
  for (const Audit::Entry& e : rows) {
    QStringList line;
    for (const QString& c : Audit::cells(e)) line << flat(c);
    out += line.join(QLatin1Char('\t')) + QLatin1Char('\n');
  }
  toolOut(out);
  return Exit::Done;
}
}  // namespace

ToolCommand auditCommand() {
  ToolCommand c{
      QStringLiteral("audit"),
      QStringLiteral("审计记录（谁在何时、在哪个工作站做了什么），以制表符分隔"),
      {QStringLiteral("[--since 日期] [--until 日期]")},
      QStringLiteral("输出为 UTF-8，第一行是标题：序号、时间（本机时间）、操作员、工作站、操作、记录编号、说明。\n"
                     "日期写作 2024-05-01，两端都包括在内；不写时不限。记录编号写作 3-5,9 这样的区间。\n"
                     "未启用操作员账户时，操作员一栏是操作系统的用户名，后注“（系统用户）”。"),
      {{kSince, QStringLiteral("只列出这一天及以后的记录"), QStringLiteral("日期")},
       {kUntil, QStringLiteral("只列出这一天及以前的记录"), QStringLiteral("日期")}},
      &runAudit};
  c.right = Accounts::Right::ViewAudit;
  return c;
}
