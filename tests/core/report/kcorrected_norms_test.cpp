// Norms meant for K-corrected scores: every T-score of a scale that takes K is the corrected one,
// named with its fraction, in the report, its chart, the printed report, the retest comparison, the
// screening list and the group report; with the flag off none of them changes.
#include "core/groups/Group.h"
#include "core/groups/GroupPrint.h"
#include "core/groups/GroupSummary.h"
#include "core/groups/Screening.h"
#include "core/print/PrintWriter.h"
#include "core/report/Comparison.h"
#include "core/report/PrintReport.h"
#include "core/report/ProfileChart.h"
#include "core/report/ReportBuilder.h"
#include "core/scoring/CodeType.h"
#include "core/store/DataFolder.h"
#include "core/store/DataSetImport.h"
#include "support/ComparisonFixture.h"
#include "support/PdfProbe.h"
#include "support/ReportFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

namespace {
// The shipped set (HS 0.5, Pd 0.4, Pt 1, Sc 1, Ma 0.2 of K) imported with the flag set as given.
void importShippedSet(bool normsCorrected) {
  QTemporaryDir dir;
  for (const char* name : {"items.tsv", "key.tsv", "tfen.tsv", "chtfen.tsv", "data"})
    ASSERT_TRUE(QFile::copy((DataFolder::shippedFile(QStringLiteral("data")) + QLatin1Char('/')) + QLatin1String(name),
                            dir.filePath(QLatin1String(name))));
  QFile k(dir.filePath(QStringLiteral("kcorrection.tsv")));
  ASSERT_TRUE(k.open(QIODevice::WriteOnly));
  k.write(QByteArray("type\tfraction\nHS\t0.5\nPd\t0.4\nPt\t1.0\nSc\t1.0\nMa\t0.2\nK-corrected-norms\t") +
          (normsCorrected ? "yes\n" : "no\n"));
  k.close();
  QStringList faults;
  ASSERT_TRUE(DataSetImport::run(dir.path(), &faults)) << faults.join(QLatin1Char('\n')).toStdString();
}

// Male norms of the shipped set: K 16 adds 8 to HS, 6 to Pd, 16 to Pt and Sc, 3 to Ma; corrected,
// Pt 36 reaches T 80.
const Scores kRaw{3, 12, 16, 25, 20, 20, 30, 30, 33, 14, 20, 35, 22, 35};

int darkestNear(const QImage& image, QPointF twips) {
  const QPoint c(int(twips.x() / 15.0), int(twips.y() / 15.0));
  int darkest = 255;
  for (int y = c.y() - 1; y <= c.y() + 1; ++y)
    for (int x = c.x() - 1; x <= c.x() + 1; ++x)
      if (image.rect().contains(x, y)) darkest = std::min(darkest, qGray(image.pixel(x, y)));
  return darkest;
}
}  // namespace

class KCorrectedNorms : public ::testing::TestWithParam<bool> {};

TEST_P(KCorrectedNorms, EveryFigureShowsTheScoresTheNormsAreFor) {
  const bool on = GetParam();
  TestDataFolder folder;
  importShippedSet(on);
  CurrentTestRecord& test = fillCurrentTest(QStringLiteral("男"), kRaw);
  Report::BuildReport(test);
  const ReportViewRecord view = ReportView();
  const ReportViewRecord plain = Report::BuildReportView(test);
  ASSERT_TRUE(view.hasK);
  const int pt = 9, hs = 5;  // display positions
  ASSERT_NE(view.t_cn_k[pt], plain.t_cn[pt]);
  // The report's rows: raw as counted, the T rows corrected where the norms are for corrected scores.
  EXPECT_EQ(view.raw, plain.raw);
  for (int p = 0; p < FactorOrder::kDisplay; ++p) {
    const bool corrected = on && view.takesK[p];
    EXPECT_EQ(view.t_cn[p], corrected ? view.t_cn_k[p] : plain.t_cn[p]) << p;
    EXPECT_EQ(view.t_us[p], corrected ? view.t_us_k[p] : plain.t_us[p]) << p;
  }
  EXPECT_EQ(view.t_cn[pt], on ? 80 : plain.t_cn[pt]);
  EXPECT_EQ(Report::GridText(view, 0, hs + 1), on ? QStringLiteral("HS+0.5K") : QStringLiteral("HS "));
  EXPECT_EQ(Report::GridText(view, 0, pt + 1), on ? QStringLiteral("Pt+1K") : QStringLiteral("Pt "));
  EXPECT_EQ(Report::GridText(view, 0, 2), QStringLiteral("F  "));

  // The chart's point of Pt (tenth on the profile) stands at the T the table shows.
  const ChartFrame frame = chartFrameOf(view.chart);
  EXPECT_LT(darkestNear(view.chart, ChartPoint(frame, 10, view.t_cn[pt])), 128);
  EXPECT_EQ(darkestNear(view.chart, ChartPoint(frame, 10, on ? plain.t_cn[pt] : view.t_cn_k[pt])), 255);

  // The printed report names the fractions in its table.
  PrintWriter printer;
  PrintReport(printer, false, test, view);
  QString error;
  const QString pdf = folder.file(QStringLiteral("report.pdf"));
  ASSERT_TRUE(printer.savePdf(pdf, &error)) << error.toStdString();
  EXPECT_EQ(pdfText(pdf).contains(QStringLiteral("Hs+0.5K")), on);
  EXPECT_EQ(pdfText(pdf).contains(QStringLiteral("Pt+1K")), on);

  // Two stored tests of this subject, the second as the report above.
  std::array<int, 14> first{}, second{};
  for (int f = 0; f < 14; ++f) first[f] = kRaw[f] - (f == 10 ? 4 : 0), second[f] = kRaw[f];
  const qint64 a = addTestRecord(QStringLiteral("张三"), QStringLiteral("男"), QStringLiteral("2026-04-01"), first);
  const qint64 b = addTestRecord(QStringLiteral("张三"), QStringLiteral("男"), QStringLiteral("2026-05-01"), second);
  Comparison::Data data;
  ASSERT_TRUE(Comparison::load({a, b}, &data, &error)) << error.toStdString();
  EXPECT_EQ(data.t_cn[1], view.t_cn);
  const QStringList heading = Comparison::tableTexts(data).first();
  EXPECT_EQ(heading.value(4), on ? QStringLiteral("Hs+0.5K") : QStringLiteral("Hs"));
  EXPECT_EQ(heading.value(10), on ? QStringLiteral("Pt+1K") : QStringLiteral("Pt"));

  // The same two in a group: screened and summarised on the corrected scores.
  QString sql;
  QVariantList binds;
  ASSERT_TRUE(Groups::buildSelection({QDate(2026, 5, 1), QDate(2026, 5, 31), {}, {}}, &sql, &binds, &error));
  std::vector<Groups::Member> members;
  ASSERT_TRUE(Groups::load(sql, binds, &members, &error)) << error.toStdString();
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(CodeTypes::toDisplay(members[0].t_cn, false), view.t_cn);
  const auto listed = Groups::screen(members, 70);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(Groups::flagsText(listed[0]).contains(QStringLiteral("Pt+1K 80")), on)
      << Groups::flagsText(listed[0]).toStdString();
  const Groups::Summary summary = Groups::summarise(members);
  EXPECT_EQ(summary.cnMale.mean[pt], view.t_cn[pt]);
  EXPECT_EQ(summary.labels[pt], on ? QStringLiteral("Pt+1K") : QStringLiteral("Pt"));
  PrintWriter group;
  Groups::printGroupReport(group, false, QStringLiteral("测试团体"), summary);
  const QString groupPdf = folder.file(QStringLiteral("group.pdf"));
  ASSERT_TRUE(group.savePdf(groupPdf, &error)) << error.toStdString();
  EXPECT_EQ(pdfText(groupPdf).contains(QStringLiteral("Pt+1K")), on);
}

INSTANTIATE_TEST_SUITE_P(Flag, KCorrectedNorms, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "On" : "Off"; });
