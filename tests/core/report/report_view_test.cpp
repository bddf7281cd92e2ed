// The report's 13-column view of CurrentTest, the snapshots, and the texts of the results grid.
#include "core/base/FactorOrder.h"
#include "core/report/ReportBuilder.h"
#include "core/scoring/ScaleNames.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {
CurrentTestRecord distinctScores(const QString& sex) {
  CurrentTestRecord t;
  t.sex = sex;
  for (int i = 0; i < 14; ++i) {
    t.raw[i] = int16_t(i + 1);
    t.t_us[i] = int16_t(100 + i + 1);
    t.t_cn[i] = int16_t(200 + i + 1);
  }
  return t;
}
}  // namespace

TEST(ReportView, MfTakenByExactSex) {
  struct Case {
    const char* sex;
    int mfFactor;  // 1-based factor position shown at MF
  };
  const Case cases[] = {{"女", 9}, {"男", 8}, {"", 8}, {"女 ", 8}, {"female", 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sex);
    const CurrentTestRecord t = distinctScores(QString::fromUtf8(c.sex));
    const CurrentTestRecord before = t;
    const ReportViewRecord v = Report::BuildReportView(t);
    EXPECT_EQ(v.columns, FactorOrder::displayNames());
    const int from[13] = {1, 2, 3, 4, 5, 6, 7, c.mfFactor, 10, 11, 12, 13, 14};
    for (int p = 0; p < 13; ++p) {
      EXPECT_EQ(v.raw[p], from[p]) << p;
      EXPECT_EQ(v.t_us[p], 100 + from[p]) << p;
      EXPECT_EQ(v.t_cn[p], 200 + from[p]) << p;
    }
    EXPECT_EQ(t.raw, before.raw);
    EXPECT_EQ(t.t_cn, before.t_cn);
  }
}

TEST(ReportView, SnapshotsTakeRawAndScaleNames) {
  fillScaleNames();
  CurrentTestRecord t = distinctScores(QStringLiteral("男"));
  Report::TakeSnapshots(t);
  EXPECT_EQ(t.snapshot_raw, t.raw);
  EXPECT_EQ(t.snapshot_names, FactorOrder::typeStrings());
  t.raw[0] = 99;  // later changes to the scores are not in the snapshot
  EXPECT_EQ(t.snapshot_raw[0], 1);
}

TEST(ReportView, GridTexts) {
  ReportViewRecord v = Report::BuildReportView(distinctScores(QStringLiteral("女")));
  v.raw[0] = 0;
  v.t_us[1] = -3;
  v.t_cn[2] = 112;
  v.t_cn[12] = -120;
  EXPECT_EQ(Report::GridText(v, 0, 0), QStringLiteral("因子"));
  EXPECT_EQ(Report::GridText(v, 1, 0), QStringLiteral("原始分"));
  EXPECT_EQ(Report::GridText(v, 2, 0), QStringLiteral("美国T分"));
  EXPECT_EQ(Report::GridText(v, 3, 0), QStringLiteral("中国T分"));
  const char* const heads[13] = {"L  ", "F  ", "K  ", "HY ", "D  ", "HS ", "Pd ",
                                 "MF ", "Pa ", "Pt ", "Sc ", "Ma ", "Si "};
  for (int c = 1; c <= 13; ++c) EXPECT_EQ(Report::GridText(v, 0, c), QString::fromLatin1(heads[c - 1])) << c;
  EXPECT_EQ(Report::GridText(v, 1, 1), QStringLiteral("0"));
  EXPECT_EQ(Report::GridText(v, 2, 2), QStringLiteral("-3"));
  EXPECT_EQ(Report::GridText(v, 3, 3), QStringLiteral("112"));
  EXPECT_EQ(Report::GridText(v, 3, 13), QStringLiteral("-120"));
  EXPECT_EQ(Report::GridText(v, 1, 8), QStringLiteral("9"));  // MF of a woman: mf-f
  for (int c = 1; c <= 13; ++c) EXPECT_EQ(Report::GridColumnTwips(c), c == 8 || c == 9 ? 650 : 500) << c;
}
