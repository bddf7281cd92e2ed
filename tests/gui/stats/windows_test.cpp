// The sample overview and overall statistics windows on real widgets, and mmpi-tool stats.
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "gui/kit/Controls.h"
#include "gui/kit/Layout.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/shell/Frmmmpimain.h"
#include "gui/stats/Commands.h"
#include "gui/stats/frmmmpi12.h"
#include "gui/stats/frmmmpi19.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>

namespace {
// Appends `copies` records of this sex whose L score is l and every other score 5 (a null l stores null).
void addRecords(const QString& sex, const QVariant& l, int copies = 1) {
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  ASSERT_TRUE(db.isValid());
  QSqlQuery q(db);
  ASSERT_TRUE(q.prepare(
      QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                     "INSERT INTO \"user\" (\"性别\", L, F, K, HY, D, HS, Pd, \"mf-m\", \"mf-f\", Pa, Pt, Sc, Ma, Si) "
                     "SELECT ?, ?, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5 FROM n")));
  q.addBindValue(copies);
  q.addBindValue(sex);
  q.addBindValue(l.isValid() ? l : QVariant(QMetaType(QMetaType::Int)));
  ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
}

QStringList gridRow(QTableWidget* grid, int r) {
  QStringList out;
  for (int c = 0; c < grid->columnCount(); ++c) out << (grid->item(r, c) ? grid->item(r, c)->text() : QString());
  return out;
}

struct Windows : ::testing::Test {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  void TearDown() override {
    WindowRegistry::close<frmmmpi12>();
    WindowRegistry::close<frmmmpi19>();
    processEvents();
  }
};
}  // namespace

TEST_F(Windows, SampleOverviewCountsBySexAndShowsWholeNumbers) {
  addRecords(QStringLiteral("男"), 1);
  addRecords(QStringLiteral("女"), 1);
  addRecords(QString(), 1);
  openSampleOverview();
  auto* w = WindowRegistry::find<frmmmpi19>();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->windowTitle(), QStringLiteral("明尼苏达多相人格测试样本概况"));
  EXPECT_EQ(w->Label3->text(), QStringLiteral("3"));
  EXPECT_EQ(w->Label6->text(), QStringLiteral("1"));
  EXPECT_EQ(w->Label9->text(), QStringLiteral("1"));
  EXPECT_TRUE(dialogs.messages().isEmpty());

  // Counted once at opening: opening again while open keeps the old counts.
  addRecords(QStringLiteral("男"), 1, 123456 - 3 + 1);
  openSampleOverview();
  EXPECT_EQ(WindowRegistry::find<frmmmpi19>(), w);
  EXPECT_EQ(w->Label3->text(), QStringLiteral("3"));
  w->close();
  processEvents();
  openSampleOverview();
  w = WindowRegistry::find<frmmmpi19>();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->Label3->text(), QStringLiteral("123457"));  // whole, not cut to five characters
  EXPECT_EQ(w->Label6->text(), QStringLiteral("123455"));
}

// Esc closes both windows, as it closes the others; the overview is wide enough for its whole title.
TEST_F(Windows, EscClosesTheOverviewAndTheStatistics) {
  addRecords(QStringLiteral("男"), 2);
  openSampleOverview();
  auto* overview = WindowRegistry::find<frmmmpi19>();
  ASSERT_TRUE(overview);
  EXPECT_GE(overview->width(), titleBarWidth(overview->windowTitle()));
  EXPECT_EQ(overview->minimumSize(), overview->maximumSize());  // a fixed border
  // The labels keep their design places, moved together into the middle.
  EXPECT_EQ(overview->Label3->x() - overview->Label2->x(), twips(1380) - twips(480));
  EXPECT_NEAR(overview->Label1->geometry().center().x(), overview->width() / 2.0, 2);
  QApplication::setActiveWindow(overview);
  QTest::keyClick(overview, Qt::Key_Escape);
  processEvents();
  EXPECT_FALSE(WindowRegistry::find<frmmmpi19>());

  openOverallStats();
  auto* statistics = WindowRegistry::find<frmmmpi12>();
  ASSERT_TRUE(statistics);
  QApplication::setActiveWindow(statistics);
  QTest::keyClick(statistics->fg1, Qt::Key_Escape);
  processEvents();
  EXPECT_FALSE(WindowRegistry::find<frmmmpi12>());
}

TEST_F(Windows, SampleOverviewWithoutADatabaseSaysSoAndGoesAway) {
  Db::closeAll();
  ASSERT_TRUE(QFile::remove(DataFolder::recordsDb()));
  openSampleOverview();
  ASSERT_EQ(dialogs.messages().size(), 1);
  EXPECT_TRUE(dialogs.messages().first().contains(QStringLiteral("testdb.db")));
  processEvents();
  EXPECT_FALSE(WindowRegistry::find<frmmmpi19>());
}

TEST_F(Windows, OverallStatisticsGrid) {
  addRecords(QStringLiteral("男"), 10);
  addRecords(QStringLiteral("女"), 11);
  addRecords(QStringLiteral("男"), 13);
  addRecords(QStringLiteral("女"), QVariant());  // no L score: left out of L only
  openOverallStats();
  auto* w = WindowRegistry::find<frmmmpi12>();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->windowTitle(), QStringLiteral("明尼苏达多相人格测定统计处理"));
  EXPECT_EQ(w->Label1->text(), QStringLiteral("明尼苏达多相人格测定统计报告"));
  EXPECT_EQ(w->Label2->text(), QStringLiteral("样本总数:"));
  EXPECT_EQ(w->Label3->text(), QStringLiteral("4例"));
  EXPECT_EQ(w->Command1->text(), QStringLiteral("打 印"));
  EXPECT_EQ(w->Command2->text(), QStringLiteral("退 出"));
  ASSERT_EQ(w->fg1->rowCount(), 15);
  ASSERT_EQ(w->fg1->columnCount(), 3);
  EXPECT_EQ(gridRow(w->fg1, 0),
            (QStringList{QStringLiteral("美国T分"), QStringLiteral(" 样本均数 "), QStringLiteral(" 标准差 ")}));
  EXPECT_EQ(gridRow(w->fg1, 1),
            (QStringList{QStringLiteral("L因子"), QStringLiteral("11.33333"), QStringLiteral("1.527525")}));
  EXPECT_EQ(gridRow(w->fg1, 2), (QStringList{QStringLiteral("F因子"), QStringLiteral("5"), QStringLiteral("0")}));
  EXPECT_EQ(gridRow(w->fg1, 14), (QStringList{QStringLiteral("Si因子"), QStringLiteral("5"), QStringLiteral("0")}));
  EXPECT_EQ(w->fg1->item(1, 1)->textAlignment(), int(Qt::AlignCenter));
  EXPECT_TRUE(dialogs.messages().isEmpty());
  // The longest label and the headings fit their columns.
  const QFontMetrics fm(w->fg1->font());
  EXPECT_GE(w->fg1->columnWidth(0), fm.horizontalAdvance(QStringLiteral("mf-m因子")));
  EXPECT_GE(w->fg1->columnWidth(1), fm.horizontalAdvance(QStringLiteral(" 样本均数 ")));

  QTest::mouseClick(w->Command2, Qt::LeftButton);
  processEvents();
  EXPECT_FALSE(WindowRegistry::find<frmmmpi12>());
}

TEST_F(Windows, OverallStatisticsOfOneRecordWarnsOnce) {
  addRecords(QStringLiteral("男"), 7);
  openOverallStats();
  auto* w = WindowRegistry::find<frmmmpi12>();
  ASSERT_TRUE(w);
  EXPECT_EQ(dialogs.messages(), QStringList{QStringLiteral("样本数不足，无法统计标准差！")});
  EXPECT_EQ(w->Label3->text(), QStringLiteral("1例"));
  EXPECT_EQ(gridRow(w->fg1, 1), (QStringList{QStringLiteral("L因子"), QStringLiteral("7"), QStringLiteral("0")}));
  EXPECT_EQ(gridRow(w->fg1, 9), (QStringList{QStringLiteral("mf-f因子"), QStringLiteral("5"), QStringLiteral("0")}));
}

TEST_F(Windows, OverallStatisticsOfNoRecordsKeepsTheHeadings) {
  openOverallStats();
  auto* w = WindowRegistry::find<frmmmpi12>();
  ASSERT_TRUE(w);
  EXPECT_TRUE(dialogs.messages().isEmpty());
  EXPECT_EQ(w->Label3->text(), QStringLiteral("0例"));
  EXPECT_EQ(gridRow(w->fg1, 0).first(), QStringLiteral("美国T分"));
  EXPECT_EQ(gridRow(w->fg1, 8), (QStringList{QStringLiteral("mf-m因子"), QString(), QString()}));
}

TEST_F(Windows, ToolPrintsTheTableAsTheGridShowsIt) {
  addRecords(QStringLiteral("男"), 1);
  addRecords(QStringLiteral("女"), 2);
  addRecords(QStringLiteral("男"), 3);
  addRecords(QStringLiteral("女"), 4);
  Db::closeAll();
  QProcess tool;
  tool.start(QDir(qEnvironmentVariable("MMPI_TEST_BUILD_DIR")).filePath(QStringLiteral("mmpi-tool")),
             {QStringLiteral("stats"), QStringLiteral("--data-dir"), folder.path()});
  ASSERT_TRUE(tool.waitForFinished(60000));
  EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
  const QStringList lines = QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 17);  // the count line, 15 rows, and the empty text after the last newline
  EXPECT_EQ(lines[0], QStringLiteral("样本总数:\t4例"));
  EXPECT_EQ(lines[1], QStringLiteral("美国T分\t 样本均数 \t 标准差 "));
  EXPECT_EQ(lines[2], QStringLiteral("L因子\t2.5\t1.290994"));
  EXPECT_EQ(lines[15], QStringLiteral("Si因子\t5\t0"));

  openOverallStats();
  auto* w = WindowRegistry::find<frmmmpi12>();
  ASSERT_TRUE(w);
  for (int r = 0; r < 15; ++r) EXPECT_EQ(lines[r + 1], gridRow(w->fg1, r).join(QLatin1Char('\t')));
}

TEST_F(Windows, MainWindowMenuOpensBothWindowsAndExitReturnsToIt) {
  addRecords(QStringLiteral("女"), 2, 2);
  Frmmmpimain main;
  WindowRegistry::setMainWindow(&main);
  main.yangb->trigger();
  auto* overview = WindowRegistry::find<frmmmpi19>();
  ASSERT_TRUE(overview);
  EXPECT_EQ(overview->Label9->text(), QStringLiteral("2"));
  main.exampl->trigger();
  auto* stats = WindowRegistry::find<frmmmpi12>();
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->Label3->text(), QStringLiteral("2例"));
  main.exampl->trigger();  // open already: brought to the front unchanged
  EXPECT_EQ(WindowRegistry::find<frmmmpi12>(), stats);
  QTest::mouseClick(stats->Command2, Qt::LeftButton);
  processEvents();
  EXPECT_FALSE(WindowRegistry::find<frmmmpi12>());
  EXPECT_TRUE(main.isVisible());
  WindowRegistry::setMainWindow(nullptr);
}
