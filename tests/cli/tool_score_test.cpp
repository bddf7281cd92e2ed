// mmpi-tool score: JSON per sheet, malformed lines, and the same numbers as the item window's scoring.
#include "support/ScoringFixture.h"
#include "core/scoring/ScoreTest.h"
#include "core/scoring/SheetScorer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>

namespace {
const QByteArray kMale = QStringLiteral("男").toUtf8();
const QByteArray kFemale = QStringLiteral("女").toUtf8();

// L: item 1 twice in yes, item 2 in no; K: item 3 in both; HS: items 10-12; Pd: items 10-15.
void smallKey() {
  std::vector<FixtureKeyRow> rows{{QStringLiteral("L"), 1, 0},
                                  {QStringLiteral("L"), 1, 0},
                                  {QStringLiteral("L"), 0, 2},
                                  {QStringLiteral("K"), 3, 3}};
  for (int item = 10; item <= 12; ++item) rows.push_back({QStringLiteral("HS"), item, 0});
  for (int item = 10; item <= 15; ++item) rows.push_back({QStringLiteral("Pd"), item, 0});
  ASSERT_TRUE(setKey(rows));
  ASSERT_TRUE(setNorms(QStringLiteral("Tfen"), 14, 4, 20, 4, 20));
  ASSERT_TRUE(setNorms(QStringLiteral("chTfen"), 14, 4, 10, 4, 10));
}

QByteArray knownSheet() {
  QByteArray s(399, '1');
  s[1] = '2';
  for (int k = 389; k < 399; ++k) s[k] = '0';
  return s;
}

ToolRun runTool(const QString& dataDir, const QByteArray& input) {
  return ::runTool({QStringLiteral("score"), QStringLiteral("--data-dir"), dataDir}, input);
}
}  // namespace

TEST(ToolScore, KnownSheetAndMalformedLines) {
  TestDataFolder folder;
  smallKey();
  const QByteArray good = kFemale + '\t' + knownSheet() + '\n';
  const QByteArray input = good + "x\t" + knownSheet() + '\n' + kMale + '\t' + knownSheet().left(398) + "\r\n" + kMale +
                           '\t' + knownSheet().left(398) + "3\n" + kMale + '\t' + knownSheet();
  const ToolRun run = runTool(folder.path(), input);
  EXPECT_NE(run.exitCode, 0);
  EXPECT_EQ(run.out,
            "{\"raw\":[3,0,1,0,0,3,6,0,0,0,0,0,0,0],\"t_us\":[50,48,48,48,48,50,51,48,48,48,48,48,48,48],"
            "\"t_cn\":[49,46,47,46,46,49,52,46,46,46,46,46,46,46],\"unanswered\":10,\"valid\":true,"
            "\"code_type\":\"14\",\"analysis_line\":3}\n"
            "{\"raw\":[3,0,1,0,0,3,6,0,0,0,0,0,0,0],\"t_us\":[50,48,48,48,48,50,51,48,48,48,48,48,48,48],"
            "\"t_cn\":[49,46,47,46,46,49,52,46,46,46,46,46,46,46],\"unanswered\":10,\"valid\":true,"
            "\"code_type\":\"14\",\"analysis_line\":3}\n");
  const QString err = QString::fromUtf8(run.err);
  EXPECT_EQ(err, QStringLiteral("第 2 行：行首应为性别“男”或“女”，后跟一个制表符。\n"
                                "第 3 行：性别之后应正好有 399 个答案字符。\n"
                                "第 4 行：答案只能是 1（是）、2（否）或 0（未答）。\n"));

  const ToolRun clean = runTool(folder.path(), good + good);
  EXPECT_EQ(clean.exitCode, 0);
  EXPECT_EQ(clean.out, run.out);
  EXPECT_TRUE(clean.err.isEmpty());
}

TEST(ToolScore, NormFaultNamesTheLine) {
  TestDataFolder folder;
  smallKey();
  ASSERT_TRUE(setNorm(QStringLiteral("Tfen"), 2, QStringLiteral("sd_female"), 0));
  const ToolRun run = runTool(folder.path(), kMale + '\t' + knownSheet() + '\n' + kFemale + '\t' + knownSheet() + '\n');
  EXPECT_NE(run.exitCode, 0);
  EXPECT_EQ(run.out.count('\n'), 1);
  EXPECT_EQ(QString::fromUtf8(run.err), QStringLiteral("第 2 行：常模表 Tfen 第 2 行的标准差为 0，无法计算 T 分。\n"));
}

TEST(ToolScore, SameNumbersAsTheItemWindowsScoring) {
  TestDataFolder folder;
  SheetScorer scorer;
  QString error;
  ASSERT_TRUE(scorer.load(&error)) << error.toStdString();
  QRandomGenerator rng(7);
  for (int round = 0; round < 20; ++round) {
    QByteArray sheet(399, '0');
    const char* alphabet = round == 0 ? "0" : round == 1 ? "1" : round == 2 ? "2" : "01122";
    const int letters = int(qstrlen(alphabet));
    for (char& c : sheet) c = alphabet[rng.bounded(letters)];
    const bool female = round % 2;
    ASSERT_TRUE(setAnswers(sheet));
    CurrentTestRecord test;
    test.sex = female ? QStringLiteral("女") : QStringLiteral("男");
    ASSERT_TRUE(Scoring::ScoreTest(test, &error)) << error.toStdString();

    const QByteArray line = (female ? kFemale : kMale) + '\t' + sheet;
    SheetScorer::Result r;
    ASSERT_EQ(scorer.score(line.constData(), line.constData() + line.size(), r), SheetScorer::Fault::None);
    EXPECT_EQ(r.raw, test.raw);
    EXPECT_EQ(r.t_us, test.t_us);
    EXPECT_EQ(r.t_cn, test.t_cn);
    EXPECT_EQ(r.unanswered, test.unanswered);
    EXPECT_EQ(r.valid, Scoring::IsValidProtocol(test.raw, test.t_cn, test.unanswered));
  }
}

TEST(ToolScore, JsonOfExtremeValues) {
  SheetScorer::Result r;
  r.raw = {0, 9, 10, 99, 100, 999, 1000, 9999, 10000, 32767, -1, -10, -100, -32768};
  r.t_us.fill(-5);
  r.t_cn.fill(12345);
  r.unanswered = 399;
  r.code[0] = '9';
  r.code[1] = '0';
  r.line = 45;
  char buffer[SheetScorer::kMaxJson];
  const char* end = SheetScorer::writeJson(r, buffer);
  ASSERT_LE(size_t(end - buffer), SheetScorer::kMaxJson);
  EXPECT_EQ(QByteArray(buffer, int(end - buffer)),
            "{\"raw\":[0,9,10,99,100,999,1000,9999,10000,32767,-1,-10,-100,-32768],"
            "\"t_us\":[-5,-5,-5,-5,-5,-5,-5,-5,-5,-5,-5,-5,-5,-5],"
            "\"t_cn\":[12345,12345,12345,12345,12345,12345,12345,12345,12345,12345,12345,12345,12345,12345],"
            "\"unanswered\":399,\"valid\":false,\"code_type\":\"90\",\"analysis_line\":45}\n");
}
