// The cells of every CSV file the program writes.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

namespace Csv {

// Whether a spreadsheet could take the text for a formula: its first character is =, +, -, @, a tab
// or a carriage return, and it is not simply a negative number such as -5 or -2.5.
bool formulaLike(const QString& cell);
// A text cell as it is written: a formula-like text gets an apostrophe in front, which spreadsheets
// show as plain text; a cell holding a comma, a double quote or a line break is put in double quotes
// with its quotes doubled. Every CSV writer of the program writes its cells through this.
QString text(const QString& cell);
// A stored value as a cell: numbers as they are (a negative number stays a number), texts as text().
QString value(const QVariant& v);
// The cells joined with commas and ended with CR LF, as UTF-8.
QByteArray line(const QStringList& cells);

}  // namespace Csv
