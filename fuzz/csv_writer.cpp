// The CSV cells of every export: read back, each cell is the text written (an apostrophe in front of
// a formula-like one), and no cell a spreadsheet reads begins like a formula.
#include "FuzzSupport.h"
#include "core/records/Csv.h"

namespace {
// A reader of one CSV line as spreadsheets read it: fields split at commas, a field opened by a double
// quote runs to the closing one, a doubled quote inside stands for one.
bool readLine(const QString& line, QStringList* cells) {
  qsizetype i = 0;
  for (;;) {
    QString cell;
    if (i < line.size() && line[i] == u'"') {
      ++i;
      for (;;) {
        if (i >= line.size()) return false;
        if (line[i] == u'"') {
          if (i + 1 < line.size() && line[i + 1] == u'"') {
            cell += u'"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        cell += line[i++];
      }
      if (i < line.size() && line[i] != u',') return false;
    } else {
      while (i < line.size() && line[i] != u',') {
        if (line[i] == u'"' || line[i] == u'\n' || line[i] == u'\r') return false;
        cell += line[i++];
      }
    }
    *cells << cell;
    if (i >= line.size()) return true;
    ++i;  // the comma
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Cells separated by the byte 0x1F (which UTF-8 text never needs here).
  const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  const QStringList cells = input.split(QChar(0x1F));
  QStringList written;
  for (const QString& c : cells) written << Csv::text(c);
  const QByteArray line = Csv::line(written);
  FUZZ_CHECK(line.endsWith("\r\n"));
  QStringList read;
  FUZZ_CHECK(readLine(QString::fromUtf8(line.chopped(2)), &read));
  FUZZ_CHECK(read.size() == cells.size());
  for (qsizetype i = 0; i < cells.size(); ++i) {
    // What the UTF-8 round trip leaves of the cell (an unpaired surrogate becomes U+FFFD).
    const QString cell = QString::fromUtf8(cells[i].toUtf8());
    FUZZ_CHECK(!Csv::formulaLike(read[i]));
    FUZZ_CHECK(read[i] == (Csv::formulaLike(cell) ? QLatin1Char('\'') + cell : cell));
    // What a spreadsheet runs begins with one of these; a cell read back does so only as a number.
    if (!read[i].isEmpty() && QStringLiteral("=+-@\t\r").contains(read[i][0]))
      FUZZ_CHECK(read[i][0] == u'-' && read[i].toDouble() <= 0);
  }
  return 0;
}
