// Stored records with their raw scores and both T-scores in the files SPSS, R and spreadsheet programs
// open directly. The columns and values are the CSV's (core/records/CsvExport.h); empty cells stay empty and
// a T-score is left empty where the record's sex has no norms or the raw score is empty.
#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

namespace ResearchExport {

// An Excel workbook: the sheet 记录 with a heading row and one row a record (numbers as numbers, the test
// date as a date), and the sheet 说明 naming the data set and the norms with their means and deviations.
bool writeXlsx(const QString& path, const QString& select, const QVariantList& bindings, int* rows, QString* error,
               bool pseudonymise = false);

// An SPSS data file: ASCII variable names (name, sex, test_date, T_US_L …) labelled with the Chinese
// column names, sex coded 1 男 / 2 女 / 9 other text (declared missing), the test date as an SPSS date.
bool writeSav(const QString& path, const QString& select, const QVariantList& bindings, int* rows, QString* error,
              bool pseudonymise = false);

// The export formats, CSV first, as the record list and the tool offer them. Each may leave out the
// columns that name the person (pseudonymise).
struct Format {
  using Writer = bool (*)(const QString& path, const QString& select, const QVariantList& bindings, int* rows,
                          QString* error, bool pseudonymise);
  const char* option;  // the tool's option: --csv, --xlsx, --sav
  QString filter;      // the file dialog's entry, e.g. "Excel 工作簿 (*.xlsx)"
  QString suffix;      // ".xlsx"
  Writer write;
};
const QList<Format>& formats();

}  // namespace ResearchExport
