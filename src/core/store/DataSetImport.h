// Loading a licensed data set in place of the demonstration set, keeping the stored records.
#pragma once

#include <QString>
#include <QStringList>

namespace DataSetImport {

// Checks every file of the folder first (items.tsv, key.tsv, tfen.tsv, chtfen.tsv, data); on any fault
// nothing is changed and *faults lists each with its file and line. Otherwise the items, both norm
// tables, the scoring key and the analysis file of the data folder are replaced, the answer sheet is
// emptied, the stored records stay as they are, and the data folder records a licensed set; *done then
// says so, and how the files were read (UTF-8 or GBK).
bool run(const QString& sourceDir, QStringList* faults, QString* done = nullptr);

}  // namespace DataSetImport
