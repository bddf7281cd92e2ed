// Choosing the analysis text: the code type of a report view and its ties, the line of the file, validity,
// short and missing files.
#include "core/report/AnalysisText.h"
#include "core/scoring/CodeType.h"
#include "core/store/DataFolder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QStringEncoder>
#include <map>

namespace {
// A view whose clinical scales are all 50, with some set: {position 1..13, T}.
ReportViewRecord viewWith(std::initializer_list<std::pair<int, int>> scores) {
  ReportViewRecord v;
  v.t_cn.fill(50);
  for (auto [p, t] : scores) v.t_cn[p - 1] = int16_t(t);
  return v;
}

// A valid test in hand.
CurrentTestRecord validTest() {
  CurrentTestRecord t;
  t.raw.fill(5);
  t.t_cn.fill(50);
  t.unanswered = 0;
  return t;
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// Lines "line 1" … "line n", CR LF, in GBK.
QByteArray numberedLines(int n, const QString& word = QStringLiteral("第")) {
  QString text;
  for (int i = 1; i <= n; ++i) text += QStringLiteral("%1%2行\r\n").arg(word).arg(i);
  QStringEncoder gbk("GBK");
  return gbk.encode(text);
}

enum { HY = 4, D = 5, HS = 6, Pd = 7, MF = 8, Pa = 9, Pt = 10, Sc = 11, Ma = 12, Si = 13 };
}  // namespace

TEST(AnalysisText, CodeTypeAndLineWithTies) {
  struct Case {
    const char* what;
    ReportViewRecord view;
    const char* code;
    int line;
  };
  const Case cases[] = {
      {"HS 75, Pd 80", viewWith({{HS, 75}, {Pd, 80}}), "14", 3},
      {"HY 82, D 78", viewWith({{HY, 82}, {D, 78}}), "23", 10},
      {"Si and D", viewWith({{Si, 90}, {D, 85}}), "20", 17},
      {"Si and HS", viewWith({{Si, 90}, {HS, 85}}), "10", 9},
      {"HY = HS = 80: HY first", viewWith({{HY, 80}, {HS, 80}}), "13", 2},
      {"all ten equal", viewWith({}), "23", 10},
      {"tie for second: the earlier (HY) wins", viewWith({{Pd, 90}, {HY, 70}, {Sc, 70}}), "34", 18},
      {"tie for highest away from HY", viewWith({{Ma, 90}, {Pt, 90}}), "79", 41},
      {"MF and Si tie: Si still second digit", viewWith({{Si, 95}, {MF, 95}}), "50", 35},
      {"Ma and Si", viewWith({{Si, 99}, {Ma, 98}}), "90", 45},
      {"highest HY, second found from D on", viewWith({{HY, 90}, {Si, 60}, {D, 40}}), "30", 24},
      {"validity scales do not count", viewWith({{1, 120}, {2, 120}, {3, 120}, {Sc, 70}, {Pa, 65}}), "68", 37},
      {"negative T-scores",
       viewWith({{HY, -5}, {D, -5}, {HS, -5}, {Pd, -5}, {MF, -5}, {Pa, -5}, {Pt, -3}, {Sc, -5}, {Ma, -4}, {Si, -5}}),
       "79", 41},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString code = CodeTypes::CodeType(c.view.t_cn);
    EXPECT_EQ(code, QString::fromLatin1(c.code));
    EXPECT_EQ(CodeTypes::AnalysisLineIndex(code), c.line);
  }
}

TEST(AnalysisText, EveryCodeTypeHasItsLine) {
  const char* const order[45] = {"12", "13", "14", "15", "16", "17", "18", "19", "10", "23", "24", "25",
                                 "26", "27", "28", "29", "20", "34", "35", "36", "37", "38", "39", "30",
                                 "45", "46", "47", "48", "49", "40", "56", "57", "58", "59", "50", "67",
                                 "68", "69", "60", "78", "79", "70", "89", "80", "90"};
  for (int i = 0; i < 45; ++i)
    EXPECT_EQ(CodeTypes::AnalysisLineIndex(QString::fromLatin1(order[i])), i + 1) << order[i];
  // Every pair of two different scales gives one of them, whichever is higher.
  for (int a = 4; a <= 13; ++a)
    for (int b = 4; b <= 13; ++b) {
      if (a == b) continue;
      const QString code = CodeTypes::CodeType(viewWith({{a, 90}, {b, 80}}).t_cn);
      EXPECT_GE(CodeTypes::AnalysisLineIndex(code), 1) << a << " " << b;
      EXPECT_EQ(code, CodeTypes::CodeType(viewWith({{a, 80}, {b, 90}}).t_cn));
    }
  for (const char* bad : {"", "1", "21", "11", "00", "01", "ab", "123"})
    EXPECT_EQ(CodeTypes::AnalysisLineIndex(QString::fromLatin1(bad)), 0) << bad;
}

TEST(AnalysisText, InvalidProtocolShowsTheMessageWhateverTheFile) {
  TestDataFolder folder;
  const ReportViewRecord view = viewWith({{HS, 75}, {Pd, 80}});
  struct Case {
    const char* what;
    void (*change)(CurrentTestRecord&);
    bool valid;
  };
  const Case cases[] = {
      {"all at their bounds",
       [](CurrentTestRecord& t) {
         t.raw[0] = 9;
         t.unanswered = 29;
         t.t_cn[1] = 99;
         t.t_cn[2] = 69;
       },
       true},
      {"raw L 10", [](CurrentTestRecord& t) { t.raw[0] = 10; }, false},
      {"30 unanswered", [](CurrentTestRecord& t) { t.unanswered = 30; }, false},
      {"F T 100", [](CurrentTestRecord& t) { t.t_cn[1] = 100; }, false},
      {"K T 70", [](CurrentTestRecord& t) { t.t_cn[2] = 70; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CurrentTestRecord t = validTest();
    c.change(t);
    const QString text = Analysis::SelectAnalysisText(view, t);
    if (c.valid) {
      EXPECT_TRUE(text.contains(QStringLiteral("两点编码 14"))) << text.toStdString();
    } else {
      EXPECT_EQ(text, QStringLiteral(" 本次测试无效度，建议重测。"));
      // The file is not needed for an invalid protocol.
      EXPECT_EQ(Analysis::SelectAnalysisText(view, t, folder.file(QStringLiteral("nothing"))),
                Analysis::invalidProtocolText());
    }
  }
}

TEST(AnalysisText, FileIsReadAfreshInGbkOrUtf8AndMayBeShortOrMissing) {
  TestDataFolder folder;
  const QString path = DataFolder::analysisFile();
  const CurrentTestRecord t = validTest();
  const ReportViewRecord code45 = viewWith({{Pd, 80}, {MF, 75}});  // "45", line 25
  const ReportViewRecord code12 = viewWith({{HS, 80}, {D, 75}});   // "12", line 1

  writeFile(path, numberedLines(20));
  EXPECT_EQ(Analysis::SelectAnalysisText(code45, t), QString());
  EXPECT_EQ(Analysis::SelectAnalysisText(code12, t), QStringLiteral("第1行"));

  writeFile(path, numberedLines(50, QStringLiteral("新")));
  EXPECT_EQ(Analysis::SelectAnalysisText(code45, t), QStringLiteral("新25行"));
  QStringList lines;
  ASSERT_TRUE(Analysis::readAnalysisFile(path, &lines));
  EXPECT_EQ(lines.size(), 45);

  writeFile(path, QStringLiteral("\xFEFF第一行\n第二行\n").toUtf8());
  EXPECT_EQ(Analysis::SelectAnalysisText(code12, t), QStringLiteral("第一行"));

  writeFile(path, QByteArray());
  EXPECT_EQ(Analysis::SelectAnalysisText(code12, t), QString());

  QFile::remove(path);
  EXPECT_EQ(Analysis::SelectAnalysisText(code12, t), Analysis::missingFileText());
}
