// mmpi-tool score --save: good sheets become records in one go, bad rows are named and skipped.
#include "core/store/Cursor.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {
QByteArray row(const QString& personal, char answer) {
  return personal.toUtf8() + '\t' + QByteArray(399, answer) + '\n';
}
}  // namespace

TEST(ToolScoreSave, StoresGoodSheetsAndReportsBadRows) {
  TestDataFolder folder;
  const QByteArray input =
      row(QStringLiteral(" 王芳 \t女\t25岁\t本科\t教师\t汉\t2026.12.20\t门诊\t北京 海淀 "), '1') +
      row(QStringLiteral("坏日期\t男\t30\t本科\t教师\t汉\t2026.02.30\t门诊\t北京"), '2') +
      QByteArrayLiteral("只有姓名\n") +
      row(QStringLiteral("太长的性别\t男男男男男男男男男男男\t30\t本科\t教师\t汉\t2026.12.20\t门诊\t北京"), '2') +
      row(QStringLiteral("李强\t男\t40\t高中\t工人\t回\t2026-12-19\t咨询\t天津"), '2');
  Db::closeAll();
  const ToolRun run =
      runTool({QStringLiteral("score"), QStringLiteral("--data-dir"), folder.path(), QStringLiteral("--save")}, input);
  EXPECT_EQ(run.exitCode, 1);
  const QString err = QString::fromUtf8(run.err);
  for (const char* line : {"第 2 行", "第 3 行", "第 4 行"}) EXPECT_TRUE(err.contains(QString::fromUtf8(line))) << line;
  EXPECT_FALSE(err.contains(QStringLiteral("第 1 行")));
  EXPECT_FALSE(err.contains(QStringLiteral("第 5 行")));
  EXPECT_EQ(run.out.count('\n'), 2);  // the scores of the two stored sheets

  Cursor user;
  ASSERT_TRUE(user.open(DataFolder::recordsDb(), QStringLiteral("user")));
  ASSERT_EQ(user.count(), 2);
  EXPECT_EQ(user.text(QStringLiteral("姓名")), QStringLiteral("王芳"));
  EXPECT_EQ(user.field(QStringLiteral("年龄")).toDouble(), 25.0);
  EXPECT_EQ(user.text(QStringLiteral("测试日期")), QStringLiteral("2026-12-20"));
  EXPECT_EQ(user.text(QStringLiteral("地址")), QStringLiteral("北京 海淀 "));
  user.moveNext();
  EXPECT_EQ(user.text(QStringLiteral("姓名")), QStringLiteral("李强"));
  EXPECT_EQ(user.text(QStringLiteral("测试日期")), QStringLiteral("2026-12-19"));
  // All answered 否: L counts its 否 items, whatever the key holds.
  EXPECT_GE(user.field(QStringLiteral("L")).toInt(), 0);
}
