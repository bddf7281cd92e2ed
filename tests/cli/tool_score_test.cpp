// mmpi-tool score: JSON per sheet, malformed lines, and the same numbers as the item window's scoring.
#include "core/base/FactorOrder.h"
#include "core/base/Settings.h"
#include "core/scoring/CodeType.h"
#include "core/scoring/KCorrection.h"
#include "core/scoring/ScoreTest.h"
#include "core/scoring/ScoringKey.h"
#include "core/scoring/SheetScorer.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "support/LocalNormFixture.h"
#include "support/ScoringFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>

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
            "\"t_cn\":[49,46,47,46,46,49,52,46,46,46,46,46,46,46],"
            "\"raw_k\":[3,0,1,0,0,4,6,0,0,0,1,1,0,0],\"t_us_k\":[50,48,48,48,48,50,51,48,48,48,48,48,48,48],"
            "\"t_cn_k\":[49,46,47,46,46,50,52,46,46,46,47,47,46,46],\"unanswered\":10,\"valid\":true,"
            "\"code_type\":\"14\",\"analysis_line\":3}\n"
            "{\"raw\":[3,0,1,0,0,3,6,0,0,0,0,0,0,0],\"t_us\":[50,48,48,48,48,50,51,48,48,48,48,48,48,48],"
            "\"t_cn\":[49,46,47,46,46,49,52,46,46,46,46,46,46,46],"
            "\"raw_k\":[3,0,1,0,0,4,6,0,0,0,1,1,0,0],\"t_us_k\":[50,48,48,48,48,50,51,48,48,48,48,48,48,48],"
            "\"t_cn_k\":[49,46,47,46,46,50,52,46,46,46,47,47,46,46],\"unanswered\":10,\"valid\":true,"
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
  r.raw_k.fill(-32768);
  r.t_cn_k = {1, 22, 333, 4444, -1, -22, -333, -4444, 0, 0, 0, 0, 0, 32767};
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
            "\"raw_k\":[-32768,-32768,-32768,-32768,-32768,-32768,-32768,-32768,-32768,-32768,-32768,-32768,-32768,"
            "-32768],\"t_us_k\":[0,0,0,0,0,0,0,0,0,0,0,0,0,0],\"t_cn_k\":[1,22,333,4444,-1,-22,-333,-4444,0,0,0,0,0,"
            "32767],\"unanswered\":399,\"valid\":false,\"code_type\":\"90\",\"analysis_line\":45}\n");
}

namespace {
// The JSON line of one sheet worked out the long way: every key row looked at, the T-scores by the
// plain arithmetic, the two highest clinical columns by a first-strictly-greater scan, the numbers
// written by QByteArray::number.
QByteArray referenceJson(const ScoringKey::Rows& rows, const Scoring::Norms& us, const Scoring::Norms& cn, bool female,
                         const QByteArray& answers) {
  Scores raw{};
  for (int f = 0; f < FactorOrder::kFactors; ++f)
    for (const ScoringKey::Row& r : rows[f]) {
      if (r.yes >= 1 && r.yes <= 399 && answers[r.yes - 1] == '1') ++raw[f];
      if (r.no >= 1 && r.no <= 399 && answers[r.no - 1] == '2') ++raw[f];
    }
  Scores t_us{}, t_cn{};
  const auto sex = female ? Scoring::Sex::Female : Scoring::Sex::Male;
  if (Scoring::tScoresFromNorms(sex, raw, us, cn, t_us, t_cn)) return "fault";
  const int16_t unanswered = int16_t(answers.count('0'));
  // The K-corrected scores with the data folder's fractions: thousandths of K, halves away from zero.
  const KFractions fractions = KCorrection::loadFractions();
  Scores raw_k = raw, t_us_k{}, t_cn_k{};
  for (int f = 0; f < FactorOrder::kFactors; ++f)
    raw_k[f] = int16_t(raw[f] + (fractions.thousandths[f] * raw[2] + 500) / 1000);
  if (Scoring::tScoresFromNorms(sex, raw_k, us, cn, t_us_k, t_cn_k)) return "fault";
  int display[13];
  for (int p = 0; p < 13; ++p) display[p] = t_cn[FactorOrder::factorForDisplay(p, female)];
  int high = 3;
  for (int p = 4; p < 13; ++p)
    if (display[p] > display[high]) high = p;
  int second = high == 3 ? 4 : 3;
  for (int p = 3; p < 13; ++p)
    if (p != high && display[p] > display[second]) second = p;
  static const int kDigit[13] = {-1, -1, -1, 3, 2, 1, 4, 5, 6, 7, 8, 9, 0};
  int a = kDigit[high], b = kDigit[second];
  if (a == 0 || (b != 0 && b < a)) std::swap(a, b);
  const QString code = QString::number(a) + QString::number(b);
  auto array = [](const Scores& s) -> QByteArray {
    QByteArray out = "[";
    for (int i = 0; i < FactorOrder::kFactors; ++i) out += (i ? "," : "") + QByteArray::number(s[i]);
    return out + "]";
  };
  return "{\"raw\":" + array(raw) + ",\"t_us\":" + array(t_us) + ",\"t_cn\":" + array(t_cn) +
         ",\"raw_k\":" + array(raw_k) + ",\"t_us_k\":" + array(t_us_k) + ",\"t_cn_k\":" + array(t_cn_k) +
         ",\"unanswered\":" + QByteArray::number(unanswered) +
         ",\"valid\":" + (Scoring::IsValidProtocol(raw, t_cn, unanswered) ? "true" : "false") + ",\"code_type\":\"" +
         code.toLatin1() + "\",\"analysis_line\":" + QByteArray::number(CodeTypes::AnalysisLineIndex(code)) + "}\n";
}
}  // namespace

// Thousands of random sheets with faulty and blank lines among them, over several read blocks: the
// output is byte for byte the reference's, from a file and from standard input alike.
TEST(ToolScore, RandomSheetsByteForByteAsTheReference) {
  TestDataFolder folder;
  ScoringKey key;
  CurrentTestRecord norms;
  QString error;
  ASSERT_TRUE(key.load(DataFolder::keyDb(), &error)) << error.toStdString();
  ASSERT_TRUE(Scoring::LoadAllNorms(norms, &error)) << error.toStdString();
  Db::closeAll();

  QRandomGenerator rng(2026);
  QByteArray input = "\xEF\xBB\xBF";  // a byte-order mark first
  QByteArray expected;
  QList<int> faulty;
  const char* alphabets[] = {"12", "0112", "0", "1", "2", "0000000012"};
  int line = 0;
  for (int i = 0; i < 3000; ++i) {
    ++line;
    const int kind = int(rng.bounded(200));  // 0 blank, 1 to 4 faulty, 5 to 9 with "\r\n"
    if (kind == 0) {
      input += i % 2 ? "\n" : " \r\n";  // blank: skipped, but counted as a line of the file
      continue;
    }
    const bool female = rng.bounded(2);
    QByteArray answers(399, '0');
    const char* alphabet = alphabets[rng.bounded(int(std::size(alphabets)))];
    for (char& c : answers) c = alphabet[rng.bounded(int(qstrlen(alphabet)))];
    QByteArray sheet = (female ? kFemale : kMale) + '\t' + answers;
    if (kind == 1) sheet[4 + rng.bounded(399)] = '3';
    if (kind == 2) sheet.chop(1);
    if (kind == 3) sheet[0] = 'x';
    if (kind == 4) sheet += '1';
    input += sheet + (kind >= 5 && kind <= 9 ? "\r\n" : "\n");
    if (kind >= 1 && kind <= 4)
      faulty << line;
    else
      expected += referenceJson(key.rows(), norms.norm_us, norms.norm_cn, female, answers);
  }
  // A line longer than the longest one read, then a last line without its "\n".
  input += kMale + '\t' + QByteArray(5 << 20, '1') + '\n';
  faulty << ++line;
  input += kFemale + '\t' + knownSheet();
  expected += referenceJson(key.rows(), norms.norm_us, norms.norm_cn, true, knownSheet());
  ASSERT_FALSE(expected.contains("fault"));

  QString wanted;
  for (int l : faulty) wanted += QStringLiteral("第 %1 行").arg(l);
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("sheets.txt"));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(input);
  f.close();
  for (const ToolRun& run : {runTool(folder.path(), input),
                             ::runTool({QStringLiteral("score"), file, QStringLiteral("--data-dir"), folder.path()})}) {
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out == expected);  // a diff of megabytes says nothing: first differing line below
    const QList<QByteArray> got = run.out.split('\n'), want = expected.split('\n');
    for (int i = 0; i < std::min(got.size(), want.size()); ++i)
      if (got[i] != want[i]) {
        ADD_FAILURE() << "output line " << i + 1 << "\n got: " << got[i].toStdString()
                      << "\nwant: " << want[i].toStdString();
        break;
      }
    QString named;
    for (const QString& l : QString::fromUtf8(run.err).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
      named += l.section(QStringLiteral("："), 0, 0);
    EXPECT_EQ(named, wanted);
  }
}

TEST(ToolScore, BlankLinesAreSkippedButCounted) {
  TestDataFolder folder;
  smallKey();
  const QByteArray good = kFemale + '\t' + knownSheet();
  const ToolRun clean = runTool(folder.path(), "\n" + good + "\n\r\n   \n" + good + "\n\n");
  EXPECT_EQ(clean.exitCode, 0) << clean.err.toStdString();
  EXPECT_TRUE(clean.err.isEmpty());
  EXPECT_EQ(clean.out.count('\n'), 2);
  const ToolRun run = runTool(folder.path(), "\n\n" + good + "\nx\n");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(QString::fromUtf8(run.err).startsWith(QStringLiteral("第 4 行："))) << run.err.toStdString();
}

TEST(ToolScore, MissingAnswerFileIsNamed) {
  TestDataFolder folder;
  Db::closeAll();
  const QString missing = folder.file(QStringLiteral("no-sheets.txt"));
  const ToolRun run = ::runTool({QStringLiteral("score"), missing, QStringLiteral("--data-dir"), folder.path()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(QString::fromUtf8(run.err).contains(missing)) << run.err.toStdString();
}

TEST(ToolScore, LocalTOnlyWithAChosenSet) {
  TestDataFolder folder;
  smallKey();
  saveLocalSet(QStringLiteral("本校"), false, true);  // women only, mean 10, deviation 5
  const QByteArray input = kFemale + '\t' + knownSheet() + '\n' + kMale + '\t' + knownSheet() + '\n';
  const ToolRun plain = runTool(folder.path(), input);
  ASSERT_EQ(plain.exitCode, 0);
  EXPECT_FALSE(plain.out.contains("t_local"));
  // The tool reads the choice from its own settings, as the window stores it.
  auto chooseForTool = [](const QString& name) {
    QSettings(QStringLiteral("mmpi399"), QStringLiteral("mmpi399"))
        .setValue(Settings::name(Settings::Key::LocalNormSet), name);
  };
  struct Case {
    const char* what;
    QString chosen;
    QByteArray female;  // what the woman's line ends with; the man's is null
    bool warned;
  } cases[] = {
      {"a set of women", QStringLiteral("本校"), ",\"t_local\":[36,30,32,30,30,36,42,30,30,30,30,30,30,30]}", false},
      {"a deleted set", QStringLiteral("旧校"), ",\"t_local\":null}", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    chooseForTool(c.chosen);
    const ToolRun run = runTool(folder.path(), input);
    EXPECT_EQ(run.exitCode, 0);
    const QList<QByteArray> lines = run.out.split('\n');
    const QList<QByteArray> before = plain.out.split('\n');
    ASSERT_EQ(lines.size(), 3);
    // The fields as without a set, then t_local.
    EXPECT_EQ(lines[0], before[0].chopped(1) + c.female);
    EXPECT_EQ(lines[1], before[1].chopped(1) + ",\"t_local\":null}");
    EXPECT_EQ(QString::fromUtf8(run.err).contains(QStringLiteral("“旧校”已不存在")), c.warned) << run.err.toStdString();
  }
  chooseForTool(QString());
  EXPECT_EQ(runTool(folder.path(), input).out, plain.out) << "no set chosen: as before, byte for byte";
}

// A line far longer than the reader's buffer is named as too long, not as a wrong count of answers;
// the lines around it are scored as usual.
TEST(ToolScore, AHugeLineIsNamedAsTooLong) {
  TestDataFolder folder;
  smallKey();
  const QByteArray good = kFemale + '\t' + knownSheet() + '\n';
  const QByteArray input = good + kMale + '\t' + QByteArray(10 << 20, '1') + '\n' + good;
  const ToolRun run = runTool(folder.path(), input);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out.count('\n'), 2);
  EXPECT_EQ(QString::fromUtf8(run.err),
            QStringLiteral("第 2 行：") + SheetScorer::faultMessage(SheetScorer::Fault::TooLong) + QLatin1Char('\n'));
  EXPECT_FALSE(run.err.contains(QStringLiteral("399 个答案字符").toUtf8()));
}

// A file cut short while the tool reads it: the pages past its new end are gone from the mapping. The
// tool is held at its first block of output (the pipe is not read), the file is cut, and the tool
// must then report a read error with only whole lines written, not die of the missing pages.
TEST(ToolScore, AFileCutShortWhileReadIsAReadError) {
  TestDataFolder folder;
  smallKey();
  const QByteArray good = kFemale + '\t' + knownSheet() + '\n';
  const QString file = folder.file(QStringLiteral("sheets.txt"));
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (int i = 0; i < 100000; ++i) ASSERT_EQ(f.write(good), good.size());  // 40 MB
  }
  QProcess tool;
  tool.start(QDir(qEnvironmentVariable("MMPI_TEST_BUILD_DIR")).filePath(QStringLiteral("mmpi-tool")),
             {QStringLiteral("score"), file, QStringLiteral("--data-dir"), folder.path()});
  ASSERT_TRUE(tool.waitForReadyRead(60000));
  // Nothing more is read until the file is cut, so the tool waits on a full pipe a few MB in.
  ASSERT_TRUE(QFile::resize(file, 100 * good.size() + 7));
  ASSERT_TRUE(tool.waitForFinished(120000));
  const QByteArray out = tool.readAllStandardOutput();
  ASSERT_EQ(tool.exitStatus(), QProcess::NormalExit) << "killed by signal " << tool.exitCode();
  EXPECT_EQ(tool.exitCode(), 1);
  EXPECT_EQ(QString::fromUtf8(tool.readAllStandardError()), QStringLiteral("读取答卷时出错。\n"));
  ASSERT_TRUE(out.endsWith('\n'));
  const QByteArray first = out.left(out.indexOf('\n') + 1);
  EXPECT_EQ(out.size() % first.size(), 0) << "only whole lines, all the same sheet";
  EXPECT_GT(out.size() / first.size(), 100);
  EXPECT_LT(out.size() / first.size(), 100000);
}
