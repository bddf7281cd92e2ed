// Retest comparison: two to five stored tests of one subject side by side, their Chinese T-scores,
// the change from the first to the last, a chart with a line per test and the printed page.
#pragma once

#include "core/base/FactorOrder.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <array>

class PrintWriter;

namespace Comparison {

inline constexpr int kMinTests = 2;
inline constexpr int kMaxTests = 5;
// A change of this many T points or more is marked.
inline constexpr int kMarkedChange = 10;

// One stored test that can take part.
struct Candidate {
  qint64 id = 0;
  QString date;  // the record's test date as the report shows it ("yyyy.MM.dd")
};

// The subject's tests: the stored records with the same name and sex as record `id`, in test-date
// order (then serial number). False with a Chinese message when the record cannot be read.
bool sameSubject(qint64 id, QList<Candidate>* out, QString* error);

struct Data {
  QString name, sex;
  QList<qint64> ids;                                       // in test-date order, then serial number
  QStringList dates;                                       // "yyyy.MM.dd", one a test
  QList<std::array<int16_t, FactorOrder::kDisplay>> t_cn;  // by display position, one a test, as its report shows them
  QList<bool> valid;                                       // the report's validity rule, one a test
  // The profile labels by display position, with the fraction of K of a scale shown corrected ("Hs+0.5K").
  std::array<QString, FactorOrder::kDisplay> labels{};
  std::array<int, FactorOrder::kDisplay> change{};  // last minus first, by display position
  bool marked(int p) const { return change[size_t(p)] >= kMarkedChange || change[size_t(p)] <= -kMarkedChange; }
};

// Reads and rescores the records (2 to 5, one subject: same name and sex). False with a Chinese
// message naming what is wrong.
bool load(const QList<qint64>& ids, Data* out, QString* error);

// The table as shown and printed: a heading row (测试日期 and the 13 profile labels), a row per test,
// then the change row ("+12*" for a marked change). Columns in profile order (Hs before Hy). The
// date of an invalid test is followed by "（无效）".
QList<QStringList> tableTexts(const Data& data);
// The note under the table; with an invalid test among them it says what "（无效）" means.
QString markNote(const Data& data = {});

// Drawing: one line per test over the 13 factors in profile order, in a colour, dash pattern and
// marker of its own, with a legend of the test dates.
QSizeF chartSize();  // logical pixels at 96 dpi
// Where the point of label position 1..13 at this T-score lies, in logical pixels of the chart.
QPointF chartPoint(int label, double t);
QColor lineColor(int test);
// resolution: device pixels per logical pixel (1 on screen, 3 for print).
QImage drawChart(const Data& data, int resolution = 1);

// The comparison page through the print component's operations (preview, printer or PDF).
void print(PrintWriter& printer, bool toPrinter, const Data& data);

}  // namespace Comparison
