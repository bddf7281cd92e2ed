// The table every research export writes: the stored columns of the chosen records, then the US and the
// Chinese T-scores of the 14 factors, and, when the data set gives fractions of K, the K-corrected raw
// score and both T-scores of each scale that takes K, and, when a local norm set is chosen, the local
// T-scores of the 14 factors; with a kind for each column so typed formats store numbers as numbers and
// the test date as a date.
#pragma once

#include "core/records/LocalNormSets.h"
#include "core/scoring/KCorrection.h"
#include "core/session/CurrentTest.h"

#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <optional>

namespace ExportTable {

enum class Kind { Integer, Real, Text, Date };

struct Column {
  QString title;  // the stored column's name, or 美国常模T分_L …: the heading of the CSV and the XLSX
  QString key;    // ASCII letters, digits and _, unique regardless of case: a variable name
  Kind kind = Kind::Text;
  bool sex = false;  // the record's sex (男 or 女), which picks the norms
  QString label;     // the variable's label where it says more than the title (a raw scale's name)
};

// Reads the rows of `select` (a query over `user`, values bound in order) and computes their T-scores
// from the raw scores with the norms of the record's sex.
class Reader {
 public:
  // Loads the norms and runs the query; false with a Chinese message. Pseudonymised, the columns that
  // name the person (the name and the address) are left out; the record number stays.
  bool open(const QString& select, const QVariantList& bindings, QString* error, bool pseudonymise = false);
  // Runs the query again from its first row (for writers that must know every row before writing).
  bool rewind(QString* error);
  const QList<Column>& columns() const { return columns_; }
  // Moves to the next row; false at the end (error left empty) or on a fault (error set).
  bool next(QString* error);
  // A value as the CSV writes it: the stored value, or the T-score (0 where no norm applies).
  QVariant plain(int column) const;
  // A value by its column's kind: null for an empty cell (an empty text too), else qlonglong, double, QDate or QString.
  // A stored value that does not read as its kind comes as its text; a T-score is null when the record's sex has no
  // norms or its raw score is empty.
  QVariant typed(int column) const;
  // The norms loaded (norm_us, norm_cn).
  const CurrentTestRecord& norms() const { return scratch_; }

 private:
  QSqlQuery query_;
  QString select_;
  QVariantList bindings_;
  QList<Column> columns_;
  int stored_ = 0;          // how many of the columns come from the query
  QList<int> queryColumn_;  // the query's column of each of them
  KFractions fractions_;
  QList<int> corrected_;  // the factors that take K, in factor order
  KCorrection::Corrected k_;
  QList<int> rawColumn_;  // the query column of each factor's raw score, or -1
  int sexColumn_ = -1;
  bool normed_ = false;  // this row's sex has norms
  CurrentTestRecord scratch_;
  int localFirst_ = -1;                   // the first local T column, -1 when no set is chosen
  std::optional<LocalNorms::Set> local_;  // the chosen set; none when it no longer exists
  bool localHasT_ = false;                // this row has local T-scores
  Scores t_local_{};
};

// The name of the data set in use, for the files' description ("演示数据集…" or "授权数据集").
QString dataSetName();
// How the T-scores were computed, in one line.
QString normsText();

}  // namespace ExportTable
