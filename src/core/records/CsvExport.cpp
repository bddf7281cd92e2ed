// CSV writing with T-scores recomputed from the norms, one pass over the query.
#include "core/records/CsvExport.h"

#include "core/base/WholeFile.h"
#include "core/records/Csv.h"
#include "core/records/ExportTable.h"

namespace CsvExport {
bool write(const QString& path, const QString& select, const QVariantList& bindings, int* rows, QString* error,
           bool pseudonymise) {
  *rows = 0;
  ExportTable::Reader table;
  if (!table.open(select, bindings, error, pseudonymise)) return false;
  WholeFile file(path);
  if (!file.create(error)) return false;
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
      if (file.write(out) != out.size()) break;
      out.clear();
    }
  }
  if (!fault.isEmpty()) {
    *error = fault;
    *rows = 0;
    return false;
  }
  // A failed write is remembered by the file: commit() refuses and says why.
  file.write(out);
  if (!file.commit(error)) {
    *rows = 0;
    return false;
  }
  return true;
}

}  // namespace CsvExport
