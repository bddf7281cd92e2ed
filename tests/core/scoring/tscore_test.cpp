// T-score arithmetic, its rounding, the sex rule and the validity bounds.
#include "core/scoring/Scoring.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace Scoring;

TEST(TScore, RoundsHalfToEven) {
  struct Case {
    int16_t raw;
    float mean, sd;
    int16_t t;
  };
  const Case cases[] = {
      {5, 4, 20, 50},                          // 50.5
      {7, 4, 20, 52},                          // 51.5
      {3, 4, 20, 50},                          // 49.5
      {4, 4, 20, 50},                          // the mean
      {9, 4, 20, 52},                          // 52.5
      {6, 4, 20, 51},                          // 51.0
      {0, 4.5f, 9, 45},                        // 45.0 exactly
      {33, 13.2f, 4.1f, 98},                   // 98.29…
      {0, 30, 2, -100},      {0, 21, 2, -55},  // -55.0
      {0, 100, 20, 0},                         // 0.0
  };
  for (const Case& c : cases) {
    const auto t = RoundToInt16(TScore(c.raw, c.mean, c.sd));
    ASSERT_TRUE(t.has_value()) << c.raw;
    EXPECT_EQ(*t, c.t) << "raw " << c.raw << " mean " << c.mean << " sd " << c.sd;
  }
}

TEST(TScore, SinglePrecisionStepsAndSixteenBitBound) {
  // The mean as read in single precision, the steps in double: 0.1f is 0.100000001490116…
  EXPECT_EQ(TScore(1, 0.1f, 1.0f), static_cast<float>((1.0 - double(0.1f)) * 10.0 / 1.0 + 50.0));
  const struct {
    double value;
    std::optional<int16_t> expected;
  } cases[] = {{50.5, 50},
               {51.5, 52},
               {49.5, 50},
               {-0.5, 0},
               {-1.5, -2},
               {-2.5, -2},
               {32767.4, 32767},
               {32767.5, std::nullopt},
               {-32768.5, -32768},
               {-32768.6, std::nullopt},
               {40000, std::nullopt},
               {std::numeric_limits<double>::infinity(), std::nullopt},
               {std::numeric_limits<double>::quiet_NaN(), std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(RoundToInt16(c.value), c.expected) << c.value;
}

TEST(TScore, ComputeBySexAndFaults) {
  CurrentTestRecord test;
  for (int i = 0; i < 14; ++i) {
    test.raw[i] = int16_t(i);
    test.norm_us[i] = {2, 10, 4, 20};  // female mean 2 sd 10, male mean 4 sd 20
    test.norm_cn[i] = {0, 5, 0, 2};
  }
  test.t_us.fill(7);
  test.t_cn.fill(7);
  for (const QString& other : {QString(), QStringLiteral("男 "), QStringLiteral("M")}) {
    test.sex = other;
    EXPECT_TRUE(ComputeTScores(test));
    EXPECT_EQ(test.t_us, (Scores{7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7})) << other.toStdString();
  }
  test.sex = QStringLiteral("女");
  ASSERT_TRUE(ComputeTScores(test));
  EXPECT_EQ(test.t_us[0], 48);  // (0 − 2) × 10 ÷ 10 + 50
  EXPECT_EQ(test.t_us[8], 56);
  EXPECT_EQ(test.t_cn[8], 66);  // 8 × 10 ÷ 5 + 50
  test.sex = QStringLiteral("男");
  ASSERT_TRUE(ComputeTScores(test));
  EXPECT_EQ(test.t_us[5], 50);  // 50.5
  EXPECT_EQ(test.t_us[7], 52);  // 51.5
  EXPECT_EQ(test.t_cn[13], 115);

  // A zero standard deviation or a T-score beyond 16 bits: refused, the T-scores as they were.
  const Scores before = test.t_cn;
  CurrentTestRecord zero = test;
  zero.norm_cn[9].sd_male = 0;
  QString error;
  EXPECT_FALSE(ComputeTScores(zero, &error));
  EXPECT_EQ(error, QStringLiteral("常模表 chTfen 第 10 行的标准差为 0，无法计算 T 分。"));
  EXPECT_EQ(zero.t_cn, before);
  zero.norm_cn[9].sd_male = 2;
  zero.norm_us[2].sd_male = 1e-4f;
  EXPECT_FALSE(ComputeTScores(zero, &error));
  EXPECT_EQ(error, QStringLiteral("因子 K 的 T 分超出范围，无法计算。"));  // named, not numbered
  EXPECT_EQ(zero.t_cn, before);
  // Only the columns of the subject's sex matter.
  zero.norm_us[2].sd_male = 20;
  zero.norm_us[2].sd_female = 0;
  EXPECT_TRUE(ComputeTScores(zero));
}

TEST(Validity, Bounds) {
  struct Case {
    int16_t l, f, k, unanswered;
    bool valid;
  };
  const Case cases[] = {
      {9, 99, 69, 29, true},   {0, 0, 0, 0, true},     {10, 99, 69, 29, false}, {9, 99, 69, 30, false},
      {9, 100, 69, 29, false}, {9, 99, 70, 29, false}, {0, 50, 50, 399, false}, {-3, -20, -20, 0, true},
  };
  for (const Case& c : cases) {
    Scores raw{}, t_cn{};
    raw[0] = c.l;
    t_cn[1] = c.f;
    t_cn[2] = c.k;
    // Values elsewhere, raw F and K or T of L, do not count.
    raw[1] = raw[2] = 500;
    t_cn[0] = 500;
    EXPECT_EQ(IsValidProtocol(raw, t_cn, c.unanswered), c.valid)
        << "L " << c.l << " F " << c.f << " K " << c.k << " unanswered " << c.unanswered;
  }
}
