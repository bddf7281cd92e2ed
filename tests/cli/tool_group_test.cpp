// mmpi-tool group selects what the group analysis window selects, and writes its list and report.
#include "core/audit/Audit.h"
#include "core/groups/Group.h"
#include "support/PdfProbe.h"
#include "support/RecordFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QProcess>

TEST(ToolGroup, SameRecordsAsTheWindowThenScreeningListAndReport) {
  TestDataFolder folder;
  for (int k = 0; k < 14; ++k) setNorms(k, 10, 5, 10, 5);
  const QList<std::tuple<const char*, const char*, const char*, const char*, int>> people{
      {"甲", "男", "2026-11-02", "一中", 20},
      {"乙", "女", "2026-11-30", "一中", 10},
      {"丙", "男", "2026-12-01", "一中", 25},
      {"丁", "男", "2026-11-15", "二中", 24}};
  for (const auto& [name, sex, date, source, sc] : people)
    addRecord({{QStringLiteral("姓名"), QString::fromUtf8(name)},
               {QStringLiteral("性别"), QString::fromUtf8(sex)},
               {QStringLiteral("测试日期"), QString::fromUtf8(date)},
               {QStringLiteral("来源"), QString::fromUtf8(source)},
               {QStringLiteral("Sc"), sc}});

  const QStringList range{QStringLiteral("group"),     QStringLiteral("--data-dir"), folder.path(),
                          QStringLiteral("--from"),    QStringLiteral("2026-11-01"), QStringLiteral("--to"),
                          QStringLiteral("2026.11.30")};
  for (const QStringList& extra : {QStringList{}, QStringList{QStringLiteral("--source"), QStringLiteral("一中")},
                                   QStringList{QStringLiteral("--sex"), QStringLiteral("男")}}) {
    const ToolRun run = runTool(range + extra);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QString sql, error;
    QVariantList binds;
    std::vector<Groups::Member> members;
    ASSERT_TRUE(Groups::buildSelection({QDate(2026, 11, 1), QDate(2026, 11, 30),
                                        extra.contains(QStringLiteral("一中")) ? QStringLiteral("一中") : QString(),
                                        extra.contains(QStringLiteral("男")) ? QStringLiteral("男") : QString()},
                                       &sql, &binds, &error));
    ASSERT_TRUE(Groups::load(sql, binds, &members, &error));
    QStringList ids;
    for (const QString& line : QString::fromUtf8(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
      ids << line.section(QLatin1Char('\t'), 0, 0);
    QStringList expected;
    for (const Groups::Member& m : members) expected << QString::number(m.id);
    EXPECT_EQ(ids, expected) << extra.join(QLatin1Char(' ')).toStdString();
  }

  // Sc 20 → 70 and Sc 24 → 78 reach the mark; 乙's 50 does not. On standard output first.
  const ToolRun listed = runTool(range + QStringList{QStringLiteral("--screen")});
  ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
  EXPECT_TRUE(QString::fromUtf8(listed.out).contains(QStringLiteral("丁")));
  // Every list that named people is on the trail, with its records.
  QList<Audit::Entry> rows;
  QString error;
  ASSERT_TRUE(Audit::read({{}, {}, {}, Audit::Action::RecordsListed}, &rows, &error)) << error.toStdString();
  ASSERT_EQ(rows.size(), 4);
  for (const Audit::Entry& r : rows) {
    EXPECT_FALSE(r.records.isEmpty()) << r.detail.toStdString();
    EXPECT_TRUE(r.detail.startsWith(QStringLiteral("mmpi-tool group"))) << r.detail.toStdString();
  }
  EXPECT_TRUE(rows.last().detail.contains(QStringLiteral("预警名单（2 人"))) << rows.last().detail.toStdString();

  const QString csv = folder.file(QStringLiteral("screen.csv"));
  ToolRun run = runTool(range + QStringList{QStringLiteral("--screen"), QStringLiteral("--csv"), csv});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  QFile f(csv);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(f.readAll());
  EXPECT_LT(text.indexOf(QStringLiteral("丁")), text.indexOf(QStringLiteral("甲")));
  EXPECT_FALSE(text.contains(QStringLiteral("乙")));

  const QString pdf = folder.file(QStringLiteral("group.pdf"));
  run = runTool(range + QStringList{QStringLiteral("--report"), QStringLiteral("--pdf"), pdf});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("记录数：3")));
  // The PDF's Title names the group as the report's heading does.
  QProcess info;
  info.start(QStringLiteral("pdfinfo"), {pdf});
  ASSERT_TRUE(info.waitForFinished(30000));
  const QString title = QString::fromUtf8(info.readAllStandardOutput())
                            .section(QStringLiteral("Title:"), 1)
                            .section(QLatin1Char('\n'), 0, 0);
  EXPECT_TRUE(title.contains(QStringLiteral("团体分析报告")) && title.contains(QStringLiteral("2026")))
      << title.toStdString();

  // Wrong command lines are usage faults, named.
  for (const QStringList& wrong :
       {QStringList{QStringLiteral("group"), QStringLiteral("--from"), QStringLiteral("2026-11-01")},
        range + QStringList{QStringLiteral("--report")},
        range + QStringList{QStringLiteral("--sex"), QStringLiteral("未知")},
        range + QStringList{QStringLiteral("--threshold"), QStringLiteral("70")}}) {
    run = runTool(wrong);
    EXPECT_EQ(run.exitCode, 2) << wrong.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(run.err.isEmpty());
  }
}
