// CSV writing with T-scores recomputed from the norms, one pass over the query.
#include "core/records/CsvExport.h"

#include "core/records/Csv.h"
#include "core/records/ExportTable.h"

#include <QSaveFile>

namespace CsvExport {
bool write(const QString& path, const QString& select, const QVariantList& bindings, int* rows, QString* error,
           bool pseudonymise) {
  *rows = 0;
  ExportTable::Reader table;
  if (!table.open(select, bindings, error, pseudonymise)) return false;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    *error = QStringLiteral("无法写入文件 %1。").arg(path);
    return false;
  }
  QStringList header;
  for (const ExportTable::Column& c : table.columns()) header << Csv::text(c.title);
  QByteArray out("\xEF\xBB\xBF");
  out += Csv::line(header);
  const int columns = int(table.columns().size());
  QString fault;
  while (table.next(&fault)) {
    QStringList fields;
    for (int i = 0; i < columns; ++i) fields << Csv::value(table.plain(i));
    out += Csv::line(fields);
    ++*rows;
    if (out.size() > (1 << 20)) {
      file.write(out);
      out.clear();
    }
  }
  if (!fault.isEmpty()) {
    *error = fault;
    *rows = 0;
    return false;
  }
  file.write(out);
  if (!file.commit()) {
    *error = QStringLiteral("无法写入文件 %1。").arg(path);
    *rows = 0;
    return false;
  }
  return true;
}

}  // namespace CsvExport
