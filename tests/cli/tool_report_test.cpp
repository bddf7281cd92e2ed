// mmpi-tool report: stored records as PDFs with the printed report's layout.
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "support/ComparisonFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>

namespace {
QString pdfText(const QString& pdf) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput());
}
}  // namespace

TEST(ToolReport, OneRecordAndAllRecords) {
  TestDataFolder folder;
  QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
  for (const char* name : {"周一", "吴二"})
    ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO user (姓名, 性别, 年龄, 测试日期, L, F, K) VALUES ('%1', '女', 30, "
                                      "'2026-12-20', 4, 12, 13)")
                           .arg(QString::fromUtf8(name))));
  Db::closeAll();
  const QString one = folder.file(QStringLiteral("one.pdf"));
  ToolRun run = runTool({QStringLiteral("report"), QStringLiteral("--data-dir"), folder.path(), QStringLiteral("--id"),
                         QStringLiteral("2"), QStringLiteral("--pdf"), one});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  const QString text = pdfText(one);
  EXPECT_TRUE(text.contains(QStringLiteral("明尼苏达多相人格测试报告")));
  EXPECT_TRUE(text.contains(QStringLiteral("吴二")));
  EXPECT_TRUE(text.contains(QStringLiteral("2026.12.20")));
  EXPECT_TRUE(text.contains(QStringLiteral("演示数据")));

  run = runTool({QStringLiteral("report"), QStringLiteral("--data-dir"), folder.path(), QStringLiteral("--id"),
                 QStringLiteral("9"), QStringLiteral("--pdf"), one});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(QString::fromUtf8(run.err).contains(QStringLiteral("没有序号为 9 的记录")));

  const QString out = folder.file(QStringLiteral("reports"));
  run = runTool({QStringLiteral("report"), QStringLiteral("--data-dir"), folder.path(), QStringLiteral("--all"),
                 QStringLiteral("--out"), out});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(QDir(out).entryList({QStringLiteral("*.pdf")}).size(), 2);
  EXPECT_TRUE(pdfText(QDir(out).filePath(QStringLiteral("report-1.pdf"))).contains(QStringLiteral("周一")));
}

TEST(ToolReport, CompareWritesOnePageWithEveryTest) {
  TestDataFolder folder;
  const RetestRecords r;
  Db::closeAll();
  const QString pdf = folder.file(QStringLiteral("compare.pdf"));
  auto run = [&](const QString& ids) {
    return runTool({QStringLiteral("report"), QStringLiteral("--data-dir"), folder.path(), QStringLiteral("--compare"),
                    ids, QStringLiteral("--pdf"), pdf});
  };
  ToolRun done = run(QStringLiteral("%1,%2,%3").arg(r.third).arg(r.first).arg(r.second));
  ASSERT_EQ(done.exitCode, 0) << done.err.toStdString();
  const QString text = pdfText(pdf);
  EXPECT_TRUE(text.contains(QStringLiteral("重测比较")));
  for (const char* date : {"2023.11.20", "2024.06.01", "2025.01.15"}) EXPECT_TRUE(text.contains(QLatin1String(date)));
  EXPECT_LT(text.indexOf(QStringLiteral("2023.11.20")), text.indexOf(QStringLiteral("2025.01.15"))) << "earliest first";

  QFile::remove(pdf);
  const ToolRun other = run(QStringLiteral("%1,%2").arg(r.first).arg(r.otherSex));
  EXPECT_EQ(other.exitCode, 1);
  EXPECT_TRUE(QString::fromUtf8(other.err).contains(QStringLiteral("不是同一受试者")));
  EXPECT_FALSE(QFileInfo::exists(pdf));
  EXPECT_EQ(run(QStringLiteral("1,x")).exitCode, 2);
  EXPECT_EQ(run(QString::number(r.first)).exitCode, 1);
}
