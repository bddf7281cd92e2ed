// The check of a personal-data text before it is stored.
#include "core/base/PersonalFields.h"

#include <algorithm>

namespace PersonalFields {

bool identifying(const QString& column) {
  return std::any_of(kFields.begin(), kFields.end(),
                     [&](const Field& f) { return f.identifying && column == QString::fromUtf8(f.column); });
}

QString textFault(const QString& column, const QString& text) {
  if (std::none_of(kFields.begin(), kFields.end(),
                   [&](const Field& f) { return column == QString::fromUtf8(f.column); }))
    return {};
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar::Category c = text[i].category();
    if (c == QChar::Other_Control || c == QChar::Separator_Line || c == QChar::Separator_Paragraph)
      return QStringLiteral("“%1”中有控制字符（第 %2 个字符，U+%3），不能保存。")
          .arg(column)
          .arg(i + 1)
          .arg(QString::number(text[i].unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0')));
  }
  return {};
}

}  // namespace PersonalFields
