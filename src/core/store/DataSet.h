// The data the program is supplied with: items, scoring key, the two norm tables, analysis texts.
#pragma once

#include "core/store/KFractions.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

struct KeyRow {
  QString type;
  int yes = 0;
  int no = 0;
};

struct NormValues {
  double m_female = 0, sd_female = 0, m_male = 0, sd_male = 0;
};

struct DataSet {
  QList<QString> items;               // 399 statements, item n at index n - 1
  QList<KeyRow> key;                  // tab1 rows in file order
  QList<NormValues> tfen;             // 14 rows in factor order
  QList<NormValues> chtfen;           // 14 rows in factor order
  QByteArray analysisFile;            // the file `data` as it is written into the data folder
  KFractions kfractions;              // from kcorrection.tsv; none when the set has no such file
  QHash<QString, QString> encodings;  // how each file was read: "UTF-8" or "GBK"
};

namespace DataSetFiles {

// Reads and checks a data set from a folder holding items.tsv, key.tsv, tfen.tsv, chtfen.tsv and data
// (tab-separated, UTF-8 or GBK, a header line first), and kcorrection.tsv where the set has one. Every fault is
// appended to *faults as "file, line n: what is wrong"; the set is usable only when no fault was found.
bool load(const QString& dir, DataSet* set, QStringList* faults);

// The five file names in the order load() reads them (kcorrection.tsv is read besides where it exists).
const QStringList& fileNames();
// The files' contents by name; a name that is absent is a file that could not be read.
using SourceFiles = QHash<QString, QByteArray>;
// The checks of load() on contents already read. Besides the form of every line: numbers are digits
// only (a point in the norms), every factor has a row in the key, and each norm's mean and standard
// deviation are finite, the deviation above 0, and every raw score from 0 to the factor's length gives
// a T-score that fits 16 bits.
bool parse(const SourceFiles& files, DataSet* set, QStringList* faults);

// A text file read as UTF-8 (with or without a byte-order mark) or, only when the whole of it is not
// UTF-8 and is GBK, as GBK.
struct Decoded {
  QString text;      // neither: as UTF-8, the faults replaced
  QString encoding;  // "UTF-8" or "GBK"; empty when the file is neither
  int badLine = 0;   // neither: the first line that is not UTF-8 (from 1)
};
Decoded decode(const QByteArray& bytes);
QString decodeText(const QByteArray& bytes);
// How the files of a loaded set were read, one sentence: "各文件均按 UTF-8 编码读取。"
QString encodingsText(const DataSet& set);

// Builds new testdb.db and db2.db files at these paths from the set, both with one new data-set stamp
// (into temporary files first, so that a failure leaves nothing half-made). Existing files are not
// touched; the caller makes both or neither.
bool buildDatabases(const DataSet& set, const QString& recordsPath, const QString& keyPath, const QString& datasetName,
                    QString* error);
// Each file alone, replacing nothing: the file must not exist.
bool buildRecordsDatabase(const DataSet& set, const QString& path, const QString& datasetName, const QString& stamp,
                          QString* error);
bool buildKeyDatabase(const QList<KeyRow>& key, const QString& path, const QString& stamp, QString* error);
// Replaces the rows of Achievement (answers emptied), Tfen, chTfen and the K-correction inside the
// caller's transaction.
bool writeItemsAndNorms(QSqlDatabase& db, const DataSet& set, QString* error);

}  // namespace DataSetFiles
