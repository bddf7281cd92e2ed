// Stored records with their raw scores and both T-scores, as a CSV file for research.
#pragma once

#include <QString>
#include <QVariantList>

namespace CsvExport {

// Writes the rows of `select` (a query over `user`, values bound in order) to path as UTF-8 CSV with a
// byte-order mark: the record's columns, then the US and the Chinese T-scores of the 14 factors,
// computed from the stored raw scores with the norms of the record's sex (0 for any other sex text),
// and, when the data set gives fractions of K, the K-corrected raw score and both T-scores of each
// scale that takes K.
// The file appears whole or not at all. *rows gets the number of records written. Pseudonymised, the
// name and the address are left out; the record number ID still tells the records apart.
bool write(const QString& path, const QString& select, const QVariantList& bindings, int* rows, QString* error,
           bool pseudonymise = false);

// All records in stored order.
inline const QString kAllRecords = QStringLiteral("SELECT * FROM \"user\" ORDER BY \"ID\"");

}  // namespace CsvExport
