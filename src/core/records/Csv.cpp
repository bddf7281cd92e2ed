// CSV cells: quoting and the neutralising of formula-like texts.
#include "core/records/Csv.h"

#include <QRegularExpression>

namespace Csv {

bool formulaLike(const QString& cell) {
  if (cell.isEmpty()) return false;
  const QChar first = cell.front();
  if (first != u'=' && first != u'+' && first != u'-' && first != u'@' && first != u'\t' && first != u'\r')
    return false;
  // A negative number alone is read as that number, never run.
  static const QRegularExpression number(QStringLiteral("^-[0-9]+(\\.[0-9]+)?$"));
  return !number.match(cell).hasMatch();
}

QString text(const QString& cell) {
  QString s = cell;
  if (formulaLike(s)) s.prepend(QLatin1Char('\''));
  if (!s.contains(QLatin1Char(',')) && !s.contains(QLatin1Char('"')) && !s.contains(QLatin1Char('\n')) &&
      !s.contains(QLatin1Char('\r')))
    return s;
  s.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + s + QLatin1Char('"');
}

QString value(const QVariant& v) {
  if (v.isNull()) return {};
  switch (v.typeId()) {
    case QMetaType::Double:
      return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
      return QString::number(v.toLongLong());
    default:
      return text(v.toString());
  }
}

QByteArray line(const QStringList& cells) { return cells.join(QLatin1Char(',')).toUtf8() + "\r\n"; }

}  // namespace Csv
