// Many answer-sheet lines at a time (SheetScorer::scoreUsual) against one line at a time (score() and
// writeJson()), for every processor level: the same bytes, and the lines it leaves are the ones to leave.
#include "core/base/FactorOrder.h"
#include "core/scoring/Processor.h"
#include "core/scoring/ScoringKey.h"
#include "core/scoring/SheetScorer.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <QByteArray>
#include <QRandomGenerator>
#include <cstring>
#include <vector>

namespace {
const QByteArray kMale = QStringLiteral("男").toUtf8();
const QByteArray kFemale = QStringLiteral("女").toUtf8();

// One line as the tool writes it: its JSON, or which fault it has.
QByteArray single(const SheetScorer& s, const char* begin, const char* end) {
  SheetScorer::Result r;
  Scoring::TFault t;
  const SheetScorer::Fault f = s.score(begin, end, r, &t);
  if (f != SheetScorer::Fault::None)
    return "fault " + QByteArray::number(int(f)) + ' ' + QByteArray::number(t.factor) + '\n';
  std::vector<char> out(SheetScorer::kMaxJson);
  return QByteArray(out.data(), SheetScorer::writeJson(r, out.data()) - out.data());
}

QByteArray oneByOne(const SheetScorer& s, const QByteArray& text) {
  QByteArray all;
  for (const char* p = text.constData(); p < text.constData() + text.size();) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(text.constData() + text.size() - p)));
    all += single(s, p, nl);
    p = nl + 1;
  }
  return all;
}

// As the tool does: the batch for as many lines as it takes, a line it leaves on its own, and an output
// area so small that the batch also stops for room every few lines.
QByteArray batched(const SheetScorer& s, const QByteArray& text, long long* taken) {
  QByteArray all;
  std::vector<char> out(3 * SheetScorer::kMaxJson);
  const char* p = text.constData();
  const char* const end = p + text.size();
  while (p < end) {
    const SheetScorer::Batch b = s.scoreUsual(p, end, out.data(), out.data() + out.size());
    all.append(out.data(), b.out - out.data());
    *taken += b.lines;
    p = b.in;
    if (b.lines || p == end) continue;
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
    all += single(s, p, nl);
    p = nl + 1;
  }
  return all;
}

// Usual lines of both sexes, with "\r\n" now and then, among blank and faulty ones.
QByteArray someLines(QRandomGenerator& rng, int count) {
  QByteArray text;
  for (int i = 0; i < count; ++i) {
    const int kind = int(rng.bounded(40));
    if (kind == 0) {
      text += " \r\n";
      continue;
    }
    // None, about the most a valid sheet may leave unanswered (29), a quarter, or most unanswered.
    const int unanswered[] = {0, 27 + int(rng.bounded(5)), 100, 320};
    QByteArray answers(399, '0');
    for (int k = unanswered[i % 4]; k < 399; ++k) answers[k] = rng.bounded(2) ? '1' : '2';
    for (int k = 398; k > 0; --k) std::swap(answers[k], answers[int(rng.bounded(k + 1))]);
    QByteArray line = (rng.bounded(2) ? kFemale : kMale) + '\t' + answers;
    if (kind == 1) line[4 + int(rng.bounded(399))] = '3';
    if (kind == 2) line.chop(1);
    if (kind == 3) line[1] = 'x';
    if (kind == 4) line += '2';
    if (kind == 5) line[3] = ' ';
    text += line + (kind >= 6 && kind <= 9 ? "\r\n" : "\n");
  }
  return text;
}

ScoringKey::Rows randomRows(QRandomGenerator& rng, int items) {
  ScoringKey::Rows rows;
  for (auto& factor : rows) {
    const int count = 10 + int(rng.bounded(60));
    for (int i = 0; i < count; ++i) {
      const int item = 1 + int(rng.bounded(items));
      const int repeat = rng.bounded(8) == 0 ? 2 + int(rng.bounded(3)) : 1;  // several masks per factor
      for (int k = 0; k < repeat; ++k)
        factor.push_back(rng.bounded(2) ? ScoringKey::Row{item, 0} : ScoringKey::Row{0, item});
    }
  }
  return rows;
}
}  // namespace

TEST(SheetLines, ManyAtATimeAsOneByOneOnEveryProcessorLevel) {
  struct Case {
    const char* what;
    int items;        // the highest item the key may name
    float sd;         // of every norm row; tiny ones give T-scores past 999 or below 0
    bool zeroSd;      // one factor's norms have no deviation: a fault for every line
    bool correction;  // some scales take a fraction of K
    bool normsCorrected;
    int local;  // 0 no local set, 1 one for women only, 2 one whose T-scores go past 999
  } cases[] = {
      {"plain key and norms", 399, 10, false, false, false, 0},
      {"K-correction, code type from the corrected scores", 399, 8, false, true, true, 0},
      {"K-correction, a local set for women", 399, 8, false, true, false, 1},
      {"a key of the first 100 items", 100, 10, false, true, false, 0},
      {"a key naming items past the sheet", 470, 10, false, false, false, 0},
      {"T-scores past 999 and below 0", 399, 0.4f, false, true, false, 2},
      {"a norm row without deviation", 399, 10, true, false, false, 0},
  };
  QRandomGenerator rng(399);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScoringKey::Rows rows = randomRows(rng, c.items);
    Scoring::Norms us{}, cn{}, local{};
    for (int f = 0; f < FactorOrder::kFactors; ++f) {
      const float m = float(5 + rng.bounded(25));
      us[size_t(f)] = {m, c.sd, m + 2, c.sd * 1.5f};
      cn[size_t(f)] = {m + 1, c.sd * 0.9f, m - 1, c.sd};
      local[size_t(f)] = {3, c.local == 2 ? 0.1f : 5.0f, 3, 5.0f};
    }
    if (c.zeroSd) cn[5].sd_female = cn[5].sd_male = 0;
    KFractions fractions;
    if (c.correction) {
      fractions.thousandths[4] = 500;
      fractions.thousandths[6] = 400;
      fractions.thousandths[10] = 1000;
      fractions.thousandths[11] = 1000;
      fractions.thousandths[12] = 200;
      fractions.normsCorrected = c.normsCorrected;
    }
    const QByteArray text = someLines(rng, 600);
    QByteArray expected;
    for (const Processor::Level level :
         {Processor::Level::Plain, Processor::Level::Popcnt, Processor::Level::Avx2, Processor::Level::Avx512}) {
      SCOPED_TRACE(int(level));
      Processor::limit(level);
      ScoringKey key;
      ASSERT_TRUE(key.build(rows, nullptr));
      SheetScorer scorer;
      scorer.set(key, us, cn, fractions);
      if (c.local) scorer.setLocal(local, false, true);
      const QByteArray one = oneByOne(scorer, text);
      if (expected.isEmpty()) expected = one;
      EXPECT_TRUE(one == expected) << "one line at a time differs from the plain level";
      long long taken = 0;
      const QByteArray many = batched(scorer, text, &taken);
      ASSERT_EQ(many.count('\n'), expected.count('\n'));
      const QList<QByteArray> got = many.split('\n'), want = expected.split('\n');
      for (int i = 0; i < got.size(); ++i)
        if (got[i] != want[i]) {
          ADD_FAILURE() << "line " << i + 1 << "\n got: " << got[i].toStdString()
                        << "\nwant: " << want[i].toStdString();
          break;
        }
      // The batch must really take the usual lines, or this test proves nothing about it.
      if (!c.zeroSd && c.sd >= 1) EXPECT_GT(taken, expected.count('\n') - expected.count("fault") - 5);
      if (c.zeroSd) EXPECT_EQ(taken, 0);
    }
  }
  Processor::limit(Processor::Level::Avx512);
}
