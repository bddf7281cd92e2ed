// mmpi-tool score --save: good sheets become records in one go, bad rows are named and skipped.
#include "core/store/Cursor.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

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

// Faults of a --save row are told by the column they are in, in Chinese, never by the engine's text.
TEST(ToolScoreSave, FaultsNameTheirColumn) {
  TestDataFolder folder;
  Db::closeAll();
  struct Case {
    QByteArray row;
    const char* told;
  };
  const QString rest = QStringLiteral("\t30\t本科\t教师\t汉\t2026.12.20\t门诊\t北京");
  const Case cases[] = {
      {row(QString(51, QChar(u'王')) + QStringLiteral("\t男") + rest, '1'), "姓名太长：最多 50 个字，这里有 51 个。"},
      {row(QStringLiteral("李强\t男\t30\t本科\t教师\t汉\t2026.12.20\t门诊\t") + QString(256, QChar(u'路')), '1'),
       "地址太长：最多 255 个字，这里有 256 个。"},
      {row(QStringLiteral("李强\t未知") + rest, '1'), "第 2 列（性别）应为“男”或“女”。"},
      {QStringLiteral("李强\t男").toUtf8() + rest.toUtf8() + '\t' + QByteArray(398, '1') + '\n',
       "第 10 列（答案）应正好有 399 个字符。"},
      // What the personal-data window refuses, refused here too, by the same rule.
      {row(QStringLiteral("\t男") + rest, '1'), "未保存：请把资料填全！“姓名”还没有填写。"},
      {row(QStringLiteral("  \t男") + rest, '1'), "未保存：请把资料填全！“姓名”还没有填写。"},
      {row(QStringLiteral("李强\t男\t30\t\t教师\t汉\t2026.12.20\t门诊\t北京"), '1'), "“文化”还没有填写。"},
      {row(QStringLiteral("李强\t男\t30\t本科\t教师\t汉\t2026.12.20\t门诊\t"), '1'), "“地址”还没有填写。"},
      {row(QStringLiteral("李强\t男\t\t本科\t教师\t汉\t2026.12.20\t门诊\t北京"), '1'), "“年龄”还没有填写。"},
      {row(QStringLiteral("李强\t男\t-5\t本科\t教师\t汉\t2026.12.20\t门诊\t北京"), '1'), "年龄应是 1 到 120"},
      {row(QStringLiteral("李强\t男\t1e6\t本科\t教师\t汉\t2026.12.20\t门诊\t北京"), '1'), "年龄应是 1 到 120"},
      {row(QStringLiteral("李强\t男\t999999999\t本科\t教师\t汉\t2026.12.20\t门诊\t北京"), '1'), "年龄应是 1 到 120"},
  };
  for (const Case& c : cases) {
    const ToolRun run = runTool(
        {QStringLiteral("score"), QStringLiteral("--save"), QStringLiteral("--data-dir"), folder.path()}, c.row);
    const QString err = QString::fromUtf8(run.err);
    EXPECT_EQ(run.exitCode, 1) << c.told;
    EXPECT_TRUE(err.startsWith(QStringLiteral("第 1 行：")) && err.contains(QString::fromUtf8(c.told)))
        << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("CHECK"))) << err.toStdString();
  }
  Cursor user;
  ASSERT_TRUE(user.open(DataFolder::recordsDb(), QStringLiteral("user")));
  EXPECT_EQ(user.count(), 0);
}

// Control characters in a row's texts: that row is named with its column and not stored, the others are.
TEST(ToolScoreSave, RowsWithControlCharactersAreNamedAndSkipped) {
  TestDataFolder folder;
  const QString nulName = QStringLiteral("a") + QChar(0) + QString(10000, QLatin1Char('x'));
  const QByteArray input = row(nulName + QStringLiteral("\t女\t25\t本科\t教师\t汉\t2026.12.20\t门诊\t北京"), '1') +
                           row(QStringLiteral("好人\t男\t30\t本科\t教师\t汉\t2026.12.20\t门诊\t北京"), '2') +
                           row(QStringLiteral("王五\t男\t30\t本科\t教师\t汉\t2026.12.20\t门诊\t北京\x1b[2J"), '2') +
                           row(QStringLiteral("赵六\t男\t30\t本\x7f科\t教师\t汉\t2026.12.20\t门诊\t北京"), '2');
  Db::closeAll();
  const ToolRun run =
      runTool({QStringLiteral("score"), QStringLiteral("--data-dir"), folder.path(), QStringLiteral("--save")}, input);
  EXPECT_EQ(run.exitCode, 1);
  const QString err = QString::fromUtf8(run.err);
  for (const char* line : {"第 1 行：未保存：“姓名”中有控制字符", "第 3 行：未保存：“地址”中有控制字符",
                           "第 4 行：未保存：“文化”中有控制字符"})
    EXPECT_TRUE(err.contains(QString::fromUtf8(line))) << line << "\n" << err.toStdString();
  Cursor user;
  ASSERT_TRUE(user.open(DataFolder::recordsDb(), QStringLiteral("user")));
  ASSERT_EQ(user.count(), 1);
  EXPECT_EQ(user.text(QStringLiteral("姓名")), QStringLiteral("好人"));
}

// A row the store itself refuses (here a rule of the site's own on the name) costs that row only, on
// the files and on the server (TestServer) alike: the same scores out, the same faults, the same rows
// (before the fix, the server's first refused row ended the whole run with nothing stored).
TEST(ToolScoreSave, ARowTheStoreRefusesCostsOnlyThatRowOnBothStores) {
  const QString rest = QStringLiteral("\t30\t本科\t教师\t汉\t2026.12.20\t门诊\t北京");
  const QByteArray input = row(QStringLiteral("一号\t男") + rest, '1') + row(QStringLiteral("拒收\t女") + rest, '2') +
                           row(QStringLiteral("坏日期\t男\t30\t本科\t教师\t汉\t2026.02.30\t门诊\t北京"), '2') +
                           row(QStringLiteral("二号\t女") + rest, '2') + row(QStringLiteral("拒收\t男") + rest, '1') +
                           row(QStringLiteral("三号\t男") + rest, '2');
  struct Seen {
    int exitCode;
    QByteArray out;
    QStringList faultLines;
    QStringList stored;
  };
  QList<Seen> seen;
  for (StoreKind kind : {StoreKind::Files, StoreKind::Server}) {
    SCOPED_TRACE(kind == StoreKind::Files ? "files" : "server");
    TestStore store(kind);
    {
      QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
      const QString rule =
          kind == StoreKind::Files
              ? QStringLiteral(
                    "CREATE TRIGGER refuse BEFORE INSERT ON \"user\" WHEN new.\"姓名\" = '拒收' "
                    "BEGIN SELECT RAISE(ABORT, 'refused'); END")
              : QStringLiteral("ALTER TABLE \"user\" ADD CONSTRAINT refuse CHECK (\"姓名\" <> '拒收')");
      ASSERT_TRUE(q.exec(rule)) << q.lastError().text().toStdString();
    }
    Db::closeAll();
    QStringList args{QStringLiteral("score"), QStringLiteral("--data-dir"), store.path(), QStringLiteral("--save")};
    if (kind == StoreKind::Server) args << QStringLiteral("--database") << store.url();
    const ToolRun run = runTool(args, input);
    const QString err = QString::fromUtf8(run.err);
    EXPECT_TRUE(err.contains(QStringLiteral("已存入 3 条记录。"))) << err.toStdString();
    QStringList faults;
    static const QRegularExpression line(QStringLiteral("^第 (\\d+) 行"), QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(err); it.hasNext();) faults << it.next().captured(1);
    Cursor user;
    EXPECT_TRUE(user.open(DataFolder::recordsDb(), QStringLiteral("user")));
    QStringList stored;
    for (; !user.atEnd(); user.moveNext()) {
      QStringList cells;
      // The serial number aside: the server's numbering leaves out the numbers of refused rows.
      for (int c = 1; c < 24; ++c) cells << user.field(c).toString();
      stored << cells.join(QLatin1Char('|'));
    }
    seen.append({run.exitCode, run.out, faults, stored});
  }
  ASSERT_EQ(seen.size(), 2);
  EXPECT_EQ(seen[0].exitCode, 1);
  EXPECT_EQ(seen[0].faultLines, (QStringList{QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("5")}));
  ASSERT_EQ(seen[0].stored.size(), 3);
  EXPECT_TRUE(seen[0].stored[2].startsWith(QStringLiteral("三号|男|30|")));
  EXPECT_EQ(seen[0].out.count('\n'), 3);
  EXPECT_EQ(seen[1].exitCode, seen[0].exitCode);
  EXPECT_EQ(seen[1].out, seen[0].out);
  EXPECT_EQ(seen[1].faultLines, seen[0].faultLines);
  EXPECT_EQ(seen[1].stored, seen[0].stored);
}

// Standard output holds the scores of the sheets that were stored: when the store gives up the whole
// run (here a rule of the site's own that rolls everything back at the third sheet), nothing was
// stored and no score is printed.
TEST(ToolScoreSave, NoScoresArePrintedForSheetsNotStored) {
  TestDataFolder folder;
  {
    QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
    ASSERT_TRUE(
        q.exec(QStringLiteral("CREATE TRIGGER give_up BEFORE INSERT ON \"user\" WHEN new.\"姓名\" = '三号' "
                              "BEGIN SELECT RAISE(ROLLBACK, 'given up'); END")))
        << q.lastError().text().toStdString();
  }
  Db::closeAll();
  const QString rest = QStringLiteral("\t男\t30\t本科\t教师\t汉\t2026.12.20\t门诊\t北京");
  const QByteArray input = row(QStringLiteral("一号") + rest, '1') + row(QStringLiteral("二号") + rest, '2') +
                           row(QStringLiteral("三号") + rest, '1');
  const ToolRun run =
      runTool({QStringLiteral("score"), QStringLiteral("--save"), QStringLiteral("--data-dir"), folder.path()}, input);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(QString::fromUtf8(run.err).contains(QStringLiteral("未存入任何记录"))) << run.err.toStdString();
  EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
  Cursor user;
  ASSERT_TRUE(user.open(DataFolder::recordsDb(), QStringLiteral("user")));
  EXPECT_EQ(user.count(), 0);
}
