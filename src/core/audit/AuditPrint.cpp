// Laying out the audit trail's printout.
#include "core/audit/AuditPrint.h"

#include "core/print/PrintWriter.h"

#include <QDateTime>

namespace Audit {
namespace {
// Pieces of at most `width` columns, a Chinese character taking two: the lines of one cell.
QStringList wrap(const QString& text, int width) {
  QStringList out;
  QString line;
  int used = 0;
  for (const QChar c : text) {
    const int w = c.unicode() >= 0x1100 ? 2 : 1;
    if (used + w > width && !line.isEmpty()) {
      out << line;
      line.clear();
      used = 0;
    }
    line += c;
    used += w;
  }
  if (!line.isEmpty() || out.isEmpty()) out << line;
  return out;
}
}  // namespace

QString describe(const Filter& filter) {
  QString days;
  if (filter.since.isValid() && filter.until.isValid())
    days = QStringLiteral("%1 至 %2").arg(filter.since.toString(Qt::ISODate), filter.until.toString(Qt::ISODate));
  else if (filter.since.isValid())
    days = QStringLiteral("%1 起").arg(filter.since.toString(Qt::ISODate));
  else if (filter.until.isValid())
    days = QStringLiteral("%1 止").arg(filter.until.toString(Qt::ISODate));
  else
    days = QStringLiteral("全部日期");
  return QStringList{
      days,
      filter.operatorName.isEmpty() ? QStringLiteral("全部操作员")
                                    : QStringLiteral("操作员 %1").arg(filter.operatorName),
      filter.action ? QStringLiteral("操作：%1").arg(actionName(*filter.action)) : QStringLiteral("全部操作")}
      .join(QStringLiteral("，"));
}

void printTrail(PrintWriter& w, bool toPrinter, const QString& filterText, const QList<Entry>& rows) {
  w.StartDoc(toPrinter ? 1 : 0);
  w.setTitle(QStringLiteral("审计记录：") + filterText);
  w.PrintTitle(QStringLiteral("审计记录"), 16);
  w.NewLine(0, 2);
  w.setFontSize(10);
  w.PrintText(QStringLiteral("范围：%1；共 %2 条。").arg(filterText).arg(rows.size()));
  w.NewLine();
  w.PrintText(QStringLiteral("打印时间：%1（时间均为本机时间）")
                  .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
  w.NewLine(0, 2);
  PrintGridData grid;
  grid.fixedRows = 1;
  grid.fixedCols = 0;
  grid.cells << headings();
  // Column widths in display columns for the cells that may be long.
  const int widths[] = {8, 20, 20, 14, 12, 18, 48};
  for (const Entry& e : rows) {
    const QStringList c = cells(e);
    QList<QStringList> pieces;
    qsizetype lines = 1;
    for (int i = 0; i < c.size(); ++i) {
      pieces << wrap(c[i], widths[i]);
      lines = std::max(lines, pieces.last().size());
    }
    for (qsizetype l = 0; l < lines; ++l) {
      QStringList row;
      for (const QStringList& p : pieces) row << p.value(l);
      grid.cells << row;
    }
  }
  w.setFontSize(8);
  w.PrintGrid(grid, QString(), 10, 1.2, 8, true);
  w.EndDoc();
}

}  // namespace Audit
