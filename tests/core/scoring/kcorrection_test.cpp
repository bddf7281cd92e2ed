// K-correction: the arithmetic on hand-worked cases, kcorrection.tsv read and refused, and what a data
// set that says its norms are K-corrected changes in the report.
#include "core/scoring/KCorrection.h"
#include "core/report/AnalysisText.h"
#include "core/report/ReportBuilder.h"
#include "core/scoring/CodeType.h"
#include "core/store/DataFolder.h"
#include "core/store/DataSet.h"
#include "core/store/DataSetImport.h"
#include "core/store/Database.h"
#include "support/ReportFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {
// The shipped data set in a folder of its own, for an import.
QString copyShippedSet(const QTemporaryDir& dir) {
  for (const char* name : {"items.tsv", "key.tsv", "tfen.tsv", "chtfen.tsv", "kcorrection.tsv", "data"})
    EXPECT_TRUE(QFile::copy((DataFolder::shippedFile(QStringLiteral("data")) + QLatin1Char('/')) + QLatin1String(name),
                            dir.filePath(QLatin1String(name))));
  return dir.path();
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile::remove(path);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

KFractions storedFractions() {
  KFractions f;
  EXPECT_TRUE(KFractionsFile::read(Db::open(DataFolder::recordsDb(), Db::Kind::Ours), &f));
  return f;
}
}  // namespace

TEST(KCorrection, AddedPartOfKRoundsHalvesAwayFromZero) {
  struct Case {
    int thousandths, k, added;
  };
  const Case cases[] = {
      {500, 15, 8},    // 7.5
      {500, 14, 7},    // 7.0
      {500, 1, 1},     // 0.5
      {500, 0, 0},     // K of 0
      {1000, 23, 23},  // a whole K
      {400, 25, 10},   // 10.0 exactly, not 10.000…1 or 9.999…
      {400, 11, 4},    // 4.4
      {400, 14, 6},    // 5.6
      {200, 12, 2},    // 2.4
      {200, 13, 3},    // 2.6
      {1500, 3, 5},    // 4.5
      {300, 5, 2},     // 1.5, which is not exact in binary
      {0, 30, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KCorrection::addedK(c.thousandths, int16_t(c.k)), c.added) << c.thousandths << " " << c.k;
}

TEST(KCorrection, CorrectedScoresAddToTheScalesThatTakeK) {
  KFractions f;
  f.thousandths[5] = 500;    // HS
  f.thousandths[6] = 400;    // Pd
  f.thousandths[10] = 1000;  // Pt
  const Scores raw{3, 12, 15, 25, 30, 10, 20, 30, 33, 14, 20, 30, 22, 35};
  const Scores k = KCorrection::corrected(raw, f);
  EXPECT_EQ(k, (Scores{3, 12, 15, 25, 30, 18, 26, 30, 33, 14, 35, 30, 22, 35}));
  EXPECT_EQ(KCorrection::corrected(raw, KFractions()), raw) << "no fractions: nothing changes";
}

TEST(KCorrection, ShippedSetCarriesTheConventionalFractions) {
  TestDataFolder folder;
  const KFractions f = storedFractions();
  EXPECT_EQ(f.thousandths, (std::array<int, 14>{0, 0, 0, 0, 0, 500, 400, 0, 0, 0, 1000, 1000, 200, 0}));
  EXPECT_FALSE(f.normsCorrected);
}

TEST(KCorrection, FileIsReadAndItsFaultsNamedByLine) {
  struct Case {
    QString text;
    QString fault;  // empty: accepted
  };
  const Case cases[] = {
      {QStringLiteral("type\tfraction\nHS\t0.5\nK-corrected-norms\tyes\n"), {}},
      {QStringLiteral("type\tfraction\r\nSc\t1\r\nMa\t.2\r\n"), {}},
      {QStringLiteral("type\tfraction\nHS\t0.5\nXX\t0.5\n"), QStringLiteral("kcorrection.tsv，第 3 行：“XX”不是")},
      {QStringLiteral("type\tfraction\nK\t0.5\n"), QStringLiteral("kcorrection.tsv，第 2 行：“K”不是")},
      {QStringLiteral("type\tfraction\nPd\t1.6\n"), QStringLiteral("kcorrection.tsv，第 2 行：系数 1.6 超出 0 到 1.5")},
      {QStringLiteral("type\tfraction\nPd\t-0.1\n"), QStringLiteral("kcorrection.tsv，第 2 行：系数“-0.1”")},
      {QStringLiteral("type\tfraction\nPd\tabc\n"), QStringLiteral("kcorrection.tsv，第 2 行：系数“abc”")},
      {QStringLiteral("type\tfraction\nPd\t0.4\nPd\t0.5\n"),
       QStringLiteral("kcorrection.tsv，第 3 行：量表 Pd 已出现过")},
      {QStringLiteral("type\tfraction\nK-corrected-norms\tmaybe\n"),
       QStringLiteral("kcorrection.tsv，第 2 行：K-corrected-norms 的值")},
      {QStringLiteral("type\tfactor\n"), QStringLiteral("kcorrection.tsv，第 1 行：表头")},
      {QStringLiteral("type\tfraction\nHS 0.5\n"), QStringLiteral("kcorrection.tsv，第 2 行：应为")},
  };
  for (const Case& c : cases) {
    KFractions f;
    QStringList faults;
    const bool ok = KFractionsFile::parse(c.text, &f, &faults);
    EXPECT_EQ(ok, c.fault.isEmpty()) << c.text.toStdString() << faults.join(QLatin1Char('|')).toStdString();
    if (!c.fault.isEmpty()) {
      ASSERT_EQ(faults.size(), 1) << c.text.toStdString();
      EXPECT_TRUE(faults[0].startsWith(c.fault)) << faults[0].toStdString();
    }
  }
  KFractions f;
  QStringList faults;
  ASSERT_TRUE(KFractionsFile::parse(QStringLiteral("type\tfraction\nHS\t0.5\nK-corrected-norms\tyes\n"), &f, &faults));
  EXPECT_EQ(f.thousandths[5], 500);
  EXPECT_TRUE(f.normsCorrected);
}

TEST(KCorrection, ImportRefusesABadFileAndChangesNothing) {
  TestDataFolder folder;
  const KFractions before = storedFractions();
  QTemporaryDir source;
  copyShippedSet(source);
  writeFile(source.filePath(QStringLiteral("kcorrection.tsv")), "type\tfraction\nHS\t0.5\nPd\t2\n");
  QStringList faults;
  EXPECT_FALSE(DataSetImport::run(source.path(), &faults));
  EXPECT_TRUE(
      faults.join(QLatin1Char('\n')).contains(QStringLiteral("kcorrection.tsv，第 3 行：系数 2 超出 0 到 1.5 的范围")))
      << faults.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(storedFractions(), before);
  EXPECT_TRUE(DataFolder::demoDataSet());
}

TEST(KCorrection, SetWithoutTheFileHasNoCorrectedRow) {
  TestDataFolder folder;
  QTemporaryDir source;
  copyShippedSet(source);
  QFile::remove(source.filePath(QStringLiteral("kcorrection.tsv")));
  QStringList faults;
  ASSERT_TRUE(DataSetImport::run(source.path(), &faults)) << faults.join(QLatin1Char('\n')).toStdString();
  EXPECT_FALSE(storedFractions().any());
  CurrentTestRecord& t = fillCurrentTest();
  Report::BuildReport(t);
  EXPECT_FALSE(ReportView().hasK);
  EXPECT_EQ(Report::gridRows(ReportView()), 4);
  EXPECT_TRUE(ReportView().kText.isEmpty());
}

TEST(KCorrection, NormsMeantForCorrectedScoresGiveTheCodeTypeFromThem) {
  TestDataFolder folder;
  QTemporaryDir source;
  copyShippedSet(source);
  // A whole K added to Pt and Sc, so that with a large K these two rise to the top.
  writeFile(source.filePath(QStringLiteral("kcorrection.tsv")),
            "type\tfraction\nPt\t1.0\nSc\t1.0\nK-corrected-norms\tyes\n");
  QStringList faults;
  ASSERT_TRUE(DataSetImport::run(source.path(), &faults)) << faults.join(QLatin1Char('\n')).toStdString();
  // Male norms of the shipped set: HS 20 (T 70) and Pd 30 (T 62) lead uncorrected; with K 16 added,
  // Pt 36 (T 80) and Sc 51 (T 71) do. K itself stays at T 60, so the protocol is valid.
  const Scores raw{3, 12, 16, 25, 20, 20, 30, 30, 33, 14, 20, 35, 22, 35};
  CurrentTestRecord& t = fillCurrentTest(QStringLiteral("男"), raw);
  Report::BuildReport(t);
  const ReportViewRecord& v = ReportView();
  ASSERT_TRUE(v.hasK);
  EXPECT_EQ(v.raw, Report::BuildReportView(t).raw) << "the Part's row is untouched";
  EXPECT_EQ(v.raw_k[9], 20 + 16);
  EXPECT_EQ(v.raw_k[10], 35 + 16);
  ReportViewRecord corrected = v;
  corrected.t_cn = v.t_cn_k;
  EXPECT_EQ(v.analysis, Analysis::SelectAnalysisText(corrected, t));
  EXPECT_NE(v.analysis, Analysis::SelectAnalysisText(Report::BuildReportView(t), t))
      << "the corrected scores move the code type";
  EXPECT_TRUE(v.kText.contains(QStringLiteral("编码类型按 K 校正分确定")));
}
