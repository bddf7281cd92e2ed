// Raw counting from the key held in memory, against the query-per-factor procedure on the store.
#include "core/scoring/Processor.h"
#include "core/scoring/ScoreTest.h"
#include "core/scoring/SheetScorer.h"
#include "support/ReferenceScoring.h"
#include "support/ScoringFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QRandomGenerator>

namespace {
QByteArray sheetOf(char fill) { return QByteArray(399, fill); }
}  // namespace

TEST(RawScore, SmallKeyFixture) {
  TestDataFolder folder;
  // L: item 1 listed twice in yes, item 2 in no, item 3 in both columns of one row, a row naming
  // nothing, NULLs, an item that does not exist. F has no rows. "l" is not "L".
  ASSERT_TRUE(setKey({{QStringLiteral("L"), 1, 0},
                      {QStringLiteral("L"), 0, 2},
                      {QStringLiteral("L"), 3, 3},
                      {QStringLiteral("L"), 1, 0},
                      {QStringLiteral("L"), 0, 0},
                      {QStringLiteral("L"), {}, {}},
                      {QStringLiteral("L"), 500, 600},
                      {QStringLiteral("l"), 1, 2},
                      {QStringLiteral("K"), 5, 0},
                      {QStringLiteral("K"), 0, 5},
                      {QStringLiteral("K"), 6, 0},
                      {QStringLiteral("HY"), 2, 1},
                      {QStringLiteral("Si"), 399, 398}}));
  QByteArray sheet = sheetOf('0');
  sheet[0] = '1';    // 1 是
  sheet[1] = '2';    // 2 否
  sheet[2] = '1';    // 3 是
  sheet[4] = '2';    // 5 否
  sheet[397] = '2';  // 398 否
  sheet[398] = '1';  // 399 是
  ASSERT_TRUE(setAnswers(sheet));

  CurrentTestRecord test;
  test.sex = QStringLiteral("男");
  QString error;
  ASSERT_TRUE(Scoring::ScoreTest(test, &error)) << error.toStdString();
  //                 L  F  K  HY D  HS Pd mm mf Pa Pt Sc Ma Si
  const Scores raw{4, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
  EXPECT_EQ(test.raw, raw);
  EXPECT_EQ(test.unanswered, 393);

  CurrentTestRecord reference;
  reference.sex = QStringLiteral("男");
  ASSERT_TRUE(referenceScoreTest(reference, &error)) << error.toStdString();
  EXPECT_EQ(reference.raw, raw);
  EXPECT_EQ(reference.t_us, test.t_us);
  EXPECT_EQ(reference.t_cn, test.t_cn);
  EXPECT_EQ(reference.unanswered, test.unanswered);
}

TEST(RawScore, NothingAnswered) {
  TestDataFolder folder;
  CurrentTestRecord test;
  test.sex = QStringLiteral("女");
  ASSERT_TRUE(Scoring::ScoreTest(test));
  EXPECT_EQ(test.raw, Scores{});
  EXPECT_EQ(test.unanswered, 399);
  EXPECT_FALSE(Scoring::IsValidProtocol(test.raw, test.t_cn, test.unanswered));
}

TEST(RawScore, SameAsQueryProcedureOnRandomKeysAndSheets) {
  TestDataFolder folder;
  QRandomGenerator rng(20240611);
  const QStringList& types = FactorOrder::typeStrings();
  for (int round = 0; round < 12; ++round) {
    // The first rounds use the shipped key; the later ones a random key with repeats, zeros, items
    // named in both columns, numbers past the last item and types left without rows.
    if (round >= 6) {
      std::vector<FixtureKeyRow> rows;
      for (const QString& type : types) {
        if (rng.bounded(4) == 0) continue;
        const int n = int(rng.bounded(60));
        for (int i = 0; i < n; ++i) {
          const int y = rng.bounded(3) == 0 ? 0 : int(rng.bounded(1, 420));
          const int no = rng.bounded(3) == 0 ? 0 : rng.bounded(5) == 0 ? y : int(rng.bounded(1, 420));
          rows.push_back({type, y, no});
        }
      }
      ASSERT_TRUE(setKey(rows));
    }
    QByteArray sheet(399, '0');
    for (char& c : sheet) c = "0112"[rng.bounded(4)];
    ASSERT_TRUE(setAnswers(sheet));
    const QString sex = round % 3 == 0 ? QStringLiteral("女") : QStringLiteral("男");
    CurrentTestRecord fast, reference;
    fast.sex = reference.sex = sex;
    QString error;
    ASSERT_TRUE(Scoring::ScoreTest(fast, &error)) << error.toStdString();
    ASSERT_TRUE(referenceScoreTest(reference, &error)) << error.toStdString();
    EXPECT_EQ(fast.raw, reference.raw) << "round " << round;
    EXPECT_EQ(fast.t_us, reference.t_us) << "round " << round;
    EXPECT_EQ(fast.t_cn, reference.t_cn) << "round " << round;
    EXPECT_EQ(fast.unanswered, reference.unanswered) << "round " << round;
  }
}

TEST(RawScore, BrokenNormsAreRefusedAndNothingChanges) {
  TestDataFolder folder;
  ASSERT_TRUE(setAnswers(sheetOf('1')));
  CurrentTestRecord before;
  before.sex = QStringLiteral("男");
  before.raw.fill(3);
  before.t_us.fill(4);
  before.t_cn.fill(5);
  before.unanswered = 17;
  auto unchanged = [&](const CurrentTestRecord& t) {
    return t.raw == before.raw && t.t_us == before.t_us && t.t_cn == before.t_cn && t.unanswered == before.unanswered &&
           t.norm_us[0].sd_male == 0.0f;
  };
  QString error;

  ASSERT_TRUE(setNorm(QStringLiteral("Tfen"), 4, QStringLiteral("sd_male"), 0));
  CurrentTestRecord test = before;
  EXPECT_FALSE(Scoring::ScoreTest(test, &error));
  EXPECT_EQ(error, QStringLiteral("常模表 Tfen 第 4 行的标准差为 0，无法计算 T 分。"));
  EXPECT_TRUE(unchanged(test));

  ASSERT_TRUE(setNorms(QStringLiteral("chTfen"), 13, 10, 5, 10, 5));
  ASSERT_TRUE(setNorms(QStringLiteral("Tfen"), 14, 10, 5, 10, 5));
  test = before;
  EXPECT_FALSE(Scoring::ScoreTest(test, &error));
  EXPECT_EQ(error, QStringLiteral("常模表 chTfen 只有 13 行，应有 14 行，无法计算 T 分。"));
  EXPECT_TRUE(unchanged(test));

  ASSERT_TRUE(setNorms(QStringLiteral("chTfen"), 14, 10, 0.001f, 10, 0.001f));
  test = before;
  EXPECT_FALSE(Scoring::ScoreTest(test, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("超出范围"))) << error.toStdString();
  EXPECT_TRUE(unchanged(test));

  ASSERT_TRUE(setNorms(QStringLiteral("chTfen"), 15, 10, 5, 10, 5));  // rows past the 14th are not read
  test = before;
  EXPECT_TRUE(Scoring::ScoreTest(test, &error)) << error.toStdString();
  EXPECT_EQ(test.unanswered, 0);
}

TEST(RawScore, ItemListedHundredsOfTimes) {
  // An answer listed hundreds of times: its count spreads over several masks, and nothing overflows.
  ScoringKey::Rows rows;
  for (int i = 0; i < 300; ++i) rows[0].push_back({1, 0});
  for (int i = 0; i < 5; ++i) rows[2].push_back({0, 399});
  rows[13].push_back({400, 0});  // past the sheet
  ScoringKey key;
  ASSERT_TRUE(key.build(rows, nullptr));
  std::vector<uint8_t> codes(399, Answer::None);
  codes[0] = Answer::Yes;
  codes[398] = Answer::No;
  EXPECT_EQ(key.count(codes.data(), 399), (Scores{300, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  codes[0] = Answer::No;
  codes[398] = 7;  // not an answer: scores nothing
  EXPECT_EQ(key.count(codes.data(), 399), Scores{});
  codes.push_back(Answer::Yes);
  EXPECT_EQ(key.count(codes.data(), 400)[13], 1);

  ScoringKey::Rows tooMany;
  for (int i = 0; i < 16384; ++i) tooMany[4].push_back({1, 2});
  QString error;
  EXPECT_FALSE(key.build(tooMany, &error));
  EXPECT_EQ(error, QStringLiteral("计分键中因子 D 的条目过多，无法计分。"));
}

// The counting loops built for different processors against a count written out row by row: random
// keys that list answers up to five times (several masks per factor), name items past the sheet, or
// name so few items that the key needs fewer words than a sheet has.
TEST(RawScore, EveryProcessorLevelCountsAsTheRows) {
  QRandomGenerator rng(14);
  for (int round = 0; round < 30; ++round) {
    ScoringKey::Rows rows;
    const int items = round % 3 == 0 ? 100 : round % 3 == 1 ? 399 : 460;
    for (auto& factor : rows) {
      const int count = int(rng.bounded(120));
      for (int i = 0; i < count; ++i) {
        const int item = 1 + int(rng.bounded(items));
        const int repeat = rng.bounded(10) == 0 ? 1 + int(rng.bounded(5)) : 1;
        for (int k = 0; k < repeat; ++k)
          factor.push_back(rng.bounded(2) ? ScoringKey::Row{item, 0} : ScoringKey::Row{0, item});
      }
    }
    std::vector<uint8_t> codes(399);
    for (uint8_t& c : codes) c = uint8_t(rng.bounded(4));  // 3 is no answer and scores nothing
    Scores expected{};
    for (int f = 0; f < FactorOrder::kFactors; ++f)
      for (const ScoringKey::Row& r : rows[f]) {
        if (r.yes >= 1 && r.yes <= 399 && codes[r.yes - 1] == Answer::Yes) ++expected[f];
        if (r.no >= 1 && r.no <= 399 && codes[r.no - 1] == Answer::No) ++expected[f];
      }
    QByteArray line = QStringLiteral("女\t").toUtf8();
    for (uint8_t c : codes) line += char('0' + (c == 3 ? 0 : c));
    Scoring::Norms norms{};
    for (auto& n : norms) n = {10, 5, 10, 5};
    for (const Processor::Level level :
         {Processor::Level::Plain, Processor::Level::Popcnt, Processor::Level::Avx2, Processor::Level::Avx512}) {
      Processor::limit(level);
      ScoringKey key;
      ASSERT_TRUE(key.build(rows, nullptr));
      EXPECT_EQ(key.count(codes.data(), int(codes.size())), expected) << "round " << round << " level " << int(level);
      SheetScorer scorer;
      scorer.set(key, norms, norms);
      SheetScorer::Result r;
      ASSERT_EQ(scorer.score(line.constData(), line.constData() + line.size(), r), SheetScorer::Fault::None);
      EXPECT_EQ(r.raw, expected) << "round " << round << " level " << int(level);
      EXPECT_EQ(r.unanswered, std::count_if(codes.begin(), codes.end(), [](uint8_t c) { return c == 0 || c == 3; }));
    }
  }
  Processor::limit(Processor::Level::Avx512);
}
