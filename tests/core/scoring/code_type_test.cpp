// Code type of a profile, its tie rules and the analysis line of every code type.
#include "core/scoring/CodeType.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace CodeTypes;

namespace {
// Display positions: 3 HY, 4 D, 5 HS, 6 Pd, 7 MF, 8 Pa, 9 Pt, 10 Sc, 11 Ma, 12 Si.
Display profile(std::initializer_list<std::pair<int, int16_t>> set, int16_t rest = 50) {
  Display d;
  d.fill(rest);
  for (auto [p, t] : set) d[p] = t;
  return d;
}
}  // namespace

TEST(CodeType, HighestTwoAndTies) {
  const struct {
    Display t;
    const char* code;
    int line;
  } cases[] = {
      {profile({{5, 75}, {6, 80}}), "14", 3},
      {profile({{3, 82}, {4, 78}}), "23", 10},
      {profile({{12, 90}, {4, 85}}), "20", 17},
      {profile({{12, 90}, {5, 85}}), "10", 9},
      {profile({{3, 80}, {5, 80}}), "13", 2},  // HY found first, HS second
      {profile({}), "23", 10},                 // all equal: HY then D
      {profile({{11, 70}, {12, 70}}), "90", 45},
      {profile({{10, 70}, {12, 71}}), "80", 44},
      {profile({{7, 60}, {8, 61}, {9, 61}}), "67", 36},                  // Pa before Pt on the tie for first
      {profile({{4, 90}, {5, 60}, {6, 60}}), "12", 1},                   // HS before Pd on the tie for second
      {profile({{0, 120}, {1, 120}, {2, 120}, {3, 40}}, 30), "23", 10},  // L, F, K never count
      {profile({{3, -5}, {4, -5}}, -10), "23", 10},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CodeType(c.t), QString::fromLatin1(c.code));
    EXPECT_EQ(AnalysisLineIndex(CodeType(c.t)), c.line) << c.code;
  }
}

TEST(CodeType, AnalysisLinesInFileOrder) {
  const char* lines[] = {"12", "13", "14", "15", "16", "17", "18", "19", "10", "23", "24", "25", "26", "27", "28",
                         "29", "20", "34", "35", "36", "37", "38", "39", "30", "45", "46", "47", "48", "49", "40",
                         "56", "57", "58", "59", "50", "67", "68", "69", "60", "78", "79", "70", "89", "80", "90"};
  for (int i = 0; i < 45; ++i) EXPECT_EQ(AnalysisLineIndex(QString::fromLatin1(lines[i])), i + 1) << lines[i];
  for (const char* bad : {"", "1", "21", "01", "11", "00", "123", "a2", "5x"})
    EXPECT_EQ(AnalysisLineIndex(QString::fromLatin1(bad)), 0) << bad;
}

TEST(CodeType, MfColumnBySex) {
  Scores t{};
  t.fill(50);
  t[7] = 90;                                                       // mf-m
  t[8] = 80;                                                       // mf-f
  t[5] = 85;                                                       // HS
  EXPECT_EQ(CodeType(toDisplay(t, false)), QStringLiteral("15"));  // MF 90 first, HS second
  EXPECT_EQ(toDisplay(t, true)[7], 80);
  EXPECT_EQ(CodeType(toDisplay(t, true)), QStringLiteral("15"));  // HS 85 first, MF 80 second
  t[8] = 70;
  t[4] = 75;
  EXPECT_EQ(CodeType(toDisplay(t, true)), QStringLiteral("12"));
}
