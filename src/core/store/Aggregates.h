// The sums the statistics are computed from, kept beside the records: how many records, of men and of
// women, and for each factor how many records hold a value, the sum of the values and the sum of their
// squares, as exact whole numbers. Triggers of the store change them in the transaction of every
// insert, delete and update of a record, whoever makes it, so that reading them costs the same on an
// empty archive as on a large one.
#pragma once

#include "core/base/FactorOrder.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <array>

namespace Aggregates {

inline const QString kTable = QStringLiteral("mmpi_stats");

struct Sums {
  qint64 records = 0;
  qint64 men = 0;    // 性别 exactly "男"
  qint64 women = 0;  // 性别 exactly "女"
  // A stored raw score counts as the 16-bit whole number the statistics read (a fraction rounded to the
  // nearest, ties to even); a null, or a value that is no such number, is no value.
  std::array<qint64, FactorOrder::kFactors> values{}, sum{}, squares{};
  bool operator==(const Sums&) const = default;
};

// The table, its one row filled from the records, and its triggers, for `user` of a records file or of
// the server: statements for the caller's transaction (each runs once on a store that lacks them).
QStringList createSql(bool server);
// True when the store has the table and all of its triggers, so that its row can be trusted.
bool present(const QSqlDatabase& db);
// The kept sums; false (with *error) when the table or its row cannot be read.
bool read(const QSqlDatabase& db, Sums* sums, QString* error);
// The same sums counted afresh from every record, by the server where the store is one.
bool scan(const QSqlDatabase& db, Sums* sums, QString* error);
// Writes these sums into the kept row (in the caller's transaction).
bool write(QSqlDatabase& db, const Sums& sums, QString* error);

}  // namespace Aggregates
