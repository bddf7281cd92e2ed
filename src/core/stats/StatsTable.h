// The overall statistics table: record count and, per factor, mean and standard deviation of the raw
// scores, as the statistics window, its printout and mmpi-tool show them.
#pragma once

#include "core/base/FactorOrder.h"
#include "core/store/Aggregates.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <span>

namespace Stats {

inline constexpr int kRows = FactorOrder::kFactors + 1;  // the heading row and one row per factor
inline constexpr int kColumns = 3;

// The mean of n ≥ 1 items: whole-number sum divided by n in double precision, rounded to single.
float SampleMean(std::span<const int16_t> items);
// The sample standard deviation (n − 1) about the given mean, accumulated in list order in double
// precision and rounded to single. With fewer than two items: 0, and *tooFew is set.
float SampleSD(std::span<const int16_t> items, float mean, bool* tooFew = nullptr);

// A single-precision value as cell text: rounded to 7 significant digits, "." as decimal point, no
// trailing zeros, no point for a whole number, no exponent, no separators (20, 20.5, 52.33333).
QString numberText(float value);
// A cell text read back as a number, rounded to single precision.
float readBack(const QString& text);

struct Table {
  int count = 0;                                    // records in `user`
  std::array<QString, FactorOrder::kFactors> mean;  // cell texts; "" for a factor with no value at all
  std::array<QString, FactorOrder::kFactors> sd;
  bool tooFewForSD = false;  // some factor had fewer than two values, so its deviation shows 0
};

// The table from each factor's list of values in stored row order (records without a value for a
// factor are simply absent from that factor's list).
Table fromLists(int count, const std::array<QList<int16_t>, FactorOrder::kFactors>& lists);
// The same table from the sums the store keeps: the mean from the whole-number sum as SampleMean
// takes it, the deviation about the mean as its cell shows it from the exact sum of squared
// differences, rounded once where the list's sum rounds at every step.
Table fromSums(const Aggregates::Sums& sums);
// SampleSD from n, Σx and Σx² of the items.
float sdFromSums(qint64 n, qint64 sum, qint64 squares, float mean, bool* tooFew = nullptr);
// Builds the table from the sums the records database keeps, or where it keeps none (a file the
// program has not upgraded) by reading `user` in one pass. False with a Chinese message when the
// database or the table cannot be read.
bool compute(Table* table, QString* error);
// The table from every record read in stored order, whatever the store keeps.
bool computeByScan(Table* table, QString* error);

// What the grid shows: the corner cell, the two column headings, the row labels.
QString cornerText();
QStringList columnHeadings();  // the three texts of row 0, corner first
QString rowLabel(int factor);  // 0-based factor: "L因子" … "Si因子"
// "25例"
QString countText(int count);
// All 15 × 3 cell texts as the grid shows them, row 0 first.
QList<QStringList> cells(const Table& table);

}  // namespace Stats
