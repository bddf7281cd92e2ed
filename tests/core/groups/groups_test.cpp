// Group work: choosing the records, the screening list, the group figures, local norms and the printout.
#include "core/groups/Group.h"
#include "core/groups/GroupPrint.h"
#include "core/groups/GroupSummary.h"
#include "core/groups/LocalNorms.h"
#include "core/groups/Screening.h"
#include "core/print/PrintWriter.h"
#include "core/records/StoredAnswers.h"
#include "core/records/StoredRecord.h"
#include "core/scoring/Scoring.h"
#include "support/PdfProbe.h"
#include "support/RecordFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {
// Factor index of report column c for a man (column 7 is mf-m).
int factorOf(int column) { return column < 7 ? column : column == 7 ? 7 : column + 1; }

Groups::Member member(int id, const QString& sex, std::initializer_list<std::pair<int, int>> columnT, double age = 30) {
  Groups::Member m;
  m.id = id;
  m.setSex(sex);
  m.ageYears = age;
  m.t_cn.fill(50);
  m.t_us.fill(50);
  for (auto [column, t] : columnT) {
    const int f = column == 7 && sex == QStringLiteral("女") ? 8 : factorOf(column);
    m.t_cn[f] = int16_t(t);
  }
  return m;
}
}  // namespace

TEST(Screening, ThresholdAndInvalidProtocol) {
  std::vector<Groups::Member> group{member(1, QStringLiteral("男"), {{10, 69}}),          // Sc just below
                                    member(2, QStringLiteral("男"), {{10, 70}}),          // Sc at the mark
                                    member(3, QStringLiteral("女"), {{9, 71}, {7, 80}}),  // Pt and MF above
                                    member(4, QStringLiteral("男"), {{2, 90}}),           // K raised: not clinical
                                    member(5, QStringLiteral("男"), {})};
  group[4].valid = false;  // invalid with an ordinary profile: listed too
  const auto list = Groups::screen(group, 70);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].member->id, 3);  // highest T first
  EXPECT_EQ(Groups::flagsText(list[0]), QStringLiteral("Mf 80、Pt 71"));
  EXPECT_EQ(list[1].member->id, 2);
  EXPECT_EQ(Groups::flagsText(list[1]), QStringLiteral("Sc 70"));
  EXPECT_EQ(list[2].member->id, 5);
  EXPECT_EQ(Groups::flagsText(list[2]), QStringLiteral("—"));
  EXPECT_EQ(Groups::screenRow(list[2]).last(), QStringLiteral("无效，建议重测"));
  // The moderate mark names the 69 too.
  EXPECT_EQ(Groups::screen(group, 60).size(), 4u);
}

TEST(Screening, EqualFlagsStandInTheReportsOrderUnderTheReportsNames) {
  const std::vector<Groups::Member> group{member(1, QStringLiteral("男"), {{3, 75}, {4, 75}, {5, 75}, {7, 80}})};
  const auto list = Groups::screen(group, 70);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(Groups::flagsText(list[0]), QStringLiteral("Mf 80、Hs 75、D 75、Hy 75"));
}

TEST(GroupSummary, CountsMeansAndCodeTypesOfAHandWorkedGroup) {
  std::vector<Groups::Member> group{member(1, QStringLiteral("男"), {{3, 60}, {4, 70}}, 17),
                                    member(2, QStringLiteral("男"), {{3, 80}, {4, 50}}, 25),
                                    member(3, QStringLiteral("女"), {{3, 65}}, 40), member(4, QString(), {}, 0)};
  group[0].codeType = QStringLiteral("23");
  group[1].codeType = QStringLiteral("13");
  group[2].codeType = QStringLiteral("13");
  group[3].t_cn.fill(0);
  group[3].valid = false;
  const Groups::Summary s = Groups::summarise(group);
  EXPECT_EQ(s.total, 4);
  EXPECT_EQ(s.male, 2);
  EXPECT_EQ(s.female, 1);
  EXPECT_EQ(s.other, 1);
  EXPECT_EQ(s.invalid, 1);
  EXPECT_EQ(s.ageBands[0].male, 1);    // 17: under 18
  EXPECT_EQ(s.ageBands[1].male, 1);    // 25
  EXPECT_EQ(s.ageBands[3].female, 1);  // 40
  EXPECT_EQ(s.ageBands[6].other, 1);   // no age
  // HY of the men: 60 and 80 → mean 70, sd √200.
  EXPECT_EQ(s.cnMale.n, 2);
  EXPECT_DOUBLE_EQ(s.cnMale.mean[3], 70.0);
  EXPECT_NEAR(s.cnMale.sd[3], 14.142136, 1e-6);
  EXPECT_DOUBLE_EQ(s.cnFemale.mean[3], 65.0);
  EXPECT_EQ(s.cnFemale.sd[3], 0.0);  // one woman: no deviation
  EXPECT_EQ(s.atLeast60[3], 3);      // 60, 80, 65; the fourth has no sex and is not counted
  EXPECT_EQ(s.atLeast70[3], 1);
  EXPECT_EQ(s.atLeast70[4], 1);
  ASSERT_EQ(s.codeTypes.size(), 2);
  EXPECT_EQ(s.codeTypes[0], std::make_pair(QStringLiteral("13"), 2));
  EXPECT_EQ(s.codeTypes[1], std::make_pair(QStringLiteral("23"), 1));
}

TEST(Groups, SelectionByDatesSourceAndSexThroughTheStore) {
  TestDataFolder folder;
  for (int k = 0; k < 14; ++k) setNorms(k, 10, 5, 10, 5);
  const qlonglong a = addRecord({{QStringLiteral("姓名"), QStringLiteral("甲")},
                                 {QStringLiteral("性别"), QStringLiteral("男")},
                                 {QStringLiteral("测试日期"), QStringLiteral("2026-11-02")},
                                 {QStringLiteral("来源"), QStringLiteral("一中")},
                                 {QStringLiteral("Sc"), 20}});
  addRecord({{QStringLiteral("姓名"), QStringLiteral("乙")},
             {QStringLiteral("性别"), QStringLiteral("女")},
             {QStringLiteral("测试日期"), QStringLiteral("2026-11-30")},
             {QStringLiteral("来源"), QStringLiteral("一中")}});
  addRecord({{QStringLiteral("姓名"), QStringLiteral("丙")},
             {QStringLiteral("性别"), QStringLiteral("男")},
             {QStringLiteral("测试日期"), QStringLiteral("2026-12-01")},
             {QStringLiteral("来源"), QStringLiteral("一中")}});
  addRecord({{QStringLiteral("姓名"), QStringLiteral("丁")},
             {QStringLiteral("性别"), QStringLiteral("男")},
             {QStringLiteral("测试日期"), QStringLiteral("2026-11-15")},
             {QStringLiteral("来源"), QStringLiteral("二中")}});

  auto ids = [](const Groups::Selection& s) {
    QString sql, error;
    QVariantList binds;
    std::vector<Groups::Member> members;
    EXPECT_TRUE(Groups::buildSelection(s, &sql, &binds, &error)) << error.toStdString();
    EXPECT_TRUE(Groups::load(sql, binds, &members, &error)) << error.toStdString();
    QStringList names;
    for (const auto& m : members) names << m.name;
    return names.join(QLatin1Char(','));
  };
  const QDate from(2026, 11, 1), to(2026, 11, 30);
  EXPECT_EQ(ids({from, to, {}, {}}), QStringLiteral("甲,乙,丁"));
  EXPECT_EQ(ids({from, to, QStringLiteral(" 一中 "), {}}), QStringLiteral("甲,乙"));
  EXPECT_EQ(ids({from, to, QStringLiteral("一中"), QStringLiteral("男")}), QStringLiteral("甲"));

  QString sql, error;
  QVariantList binds;
  EXPECT_FALSE(Groups::buildSelection({to, from, {}, {}}, &sql, &binds, &error));
  EXPECT_FALSE(Groups::buildSelection({from, to, {}, QStringLiteral("未知")}, &sql, &binds, &error));

  // The member is scored as its report is: Sc raw 20 on a mean of 10 and sd of 5 gives 70.
  std::vector<Groups::Member> members;
  Groups::buildSelection({from, to, QStringLiteral("一中"), QStringLiteral("男")}, &sql, &binds, &error);
  ASSERT_TRUE(Groups::load(sql, binds, &members, &error));
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0].id, a);
  EXPECT_EQ(members[0].t_cn[11], 70);
}

TEST(LocalNorms, OnlyValidProtocolsMakeTheNorm) {
  std::vector<Groups::Member> group;
  for (int i = 0; i < 100; ++i) {
    group.push_back(member(i + 1, QStringLiteral("女"), {}));
    group.back().raw.fill(int16_t(i % 2 ? 20 : 10));
  }
  QString error;
  LocalNorms::Set set;
  // One more woman, invalid only by the items she left open, with scores far from the rest.
  group.push_back(member(101, QStringLiteral("女"), {}));
  group.back().raw.fill(60);
  group.back().unanswered = 35;
  group.back().valid = false;
  ASSERT_TRUE(LocalNorms::compute(group, QStringLiteral("本校"), {}, &set, &error)) << error.toStdString();
  EXPECT_EQ(set.female, 100);
  EXPECT_FLOAT_EQ(set.norms[0].m_female, 15.0f);
  // Without enough valid ones the refusal counts only those, and names the invalid left out.
  group.erase(group.begin());
  EXPECT_FALSE(LocalNorms::compute(group, QStringLiteral("本校"), {}, &set, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("女 99 份"))) << error.toStdString();
  EXPECT_TRUE(error.contains(QStringLiteral("1 份无效问卷"))) << error.toStdString();
}

// On the files and on the server (TestServer), which keeps the sets for every workstation.
class LocalNormsOnStore : public ::testing::TestWithParam<StoreKind> {};

TEST_P(LocalNormsOnStore, HandCalculationRefusalAndTheThirdRow) {
  TestStore store(GetParam());
  std::vector<Groups::Member> group;
  for (int i = 0; i < 99; ++i) group.push_back(member(i + 1, QStringLiteral("女"), {}));
  QString error;
  LocalNorms::Set set;
  EXPECT_FALSE(LocalNorms::compute(group, QStringLiteral("本校"), {}, &set, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("100"))) << error.toStdString();

  // 100 women whose raw scores alternate 10 and 20 on every scale: mean 15, sd √(25·100/99).
  group.push_back(member(100, QStringLiteral("女"), {}));
  for (size_t i = 0; i < group.size(); ++i) group[i].raw.fill(int16_t(i % 2 ? 20 : 10));
  ASSERT_TRUE(LocalNorms::compute(group, QStringLiteral("本校"), QStringLiteral("2026 年新生"), &set, &error))
      << error.toStdString();
  EXPECT_EQ(set.female, 100);
  EXPECT_EQ(set.male, 0);
  EXPECT_FLOAT_EQ(set.norms[0].m_female, 15.0f);
  EXPECT_FLOAT_EQ(set.norms[0].sd_female, float(std::sqrt(25.0 * 100 / 99)));
  ASSERT_TRUE(LocalNorms::save(set, &error)) << error.toStdString();
  EXPECT_FALSE(LocalNorms::save(set, &error));  // the name is taken

  Scores raw{};
  raw.fill(20);
  EXPECT_FALSE(LocalNorms::localT(raw, QStringLiteral("女")));  // none chosen: no third row
  LocalNorms::choose(QStringLiteral("本校"));
  auto row = LocalNorms::localT(raw, QStringLiteral("女"));
  ASSERT_TRUE(row && row->t);
  EXPECT_EQ((*row->t)[0], 60);  // (20 − 15) × 10 ÷ 5.025 + 50 = 59.95
  row = LocalNorms::localT(raw, QStringLiteral("男"));
  ASSERT_TRUE(row);
  EXPECT_FALSE(row->t);
  EXPECT_TRUE(row->missing.contains(QStringLiteral("男"))) << row->missing.toStdString();

  ASSERT_TRUE(LocalNorms::remove(QStringLiteral("本校"), &error));
  EXPECT_EQ(LocalNorms::chosen(), QString());  // deleting the chosen set clears the choice
  LocalNorms::choose(QStringLiteral("本校"));  // a choice left pointing at a deleted set says so
  row = LocalNorms::localT(raw, QStringLiteral("女"));
  ASSERT_TRUE(row);
  EXPECT_FALSE(row->t);
  EXPECT_TRUE(row->missing.contains(QStringLiteral("不存在")));
  LocalNorms::choose(QString());
}

// Records whose only fault is the items they left open are judged as their own reports judge them: in
// the member, the screening list and the group's count of invalid protocols, on both stores.
class GroupValidityOnStore : public ::testing::TestWithParam<StoreKind> {};

TEST_P(GroupValidityOnStore, UnansweredItemsKeptWithTheRecordCount) {
  TestStore store(GetParam());
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  // ID → items left open in its kept answers (-1: kept none).
  const std::vector<std::pair<int, int>> cases{{11, 35}, {12, 29}, {13, -1}, {14, 30}, {15, 0}, {16, 399}};
  for (const auto& [id, open] : cases) {
    addRecord({{QStringLiteral("ID"), id},
               {QStringLiteral("姓名"), QStringLiteral("受试%1").arg(id)},
               {QStringLiteral("性别"), id % 2 ? QStringLiteral("男") : QStringLiteral("女")},
               {QStringLiteral("测试日期"), QStringLiteral("2026-05-01")}});
    if (open < 0) continue;
    QByteArray answers(399, '2');
    for (int i = 0; i < open; ++i) answers[i * 11 % 399] = '0';
    QString error;
    ASSERT_TRUE(StoredAnswers::save(db, id, answers, &error)) << error.toStdString();
  }
  QString sql, error;
  QVariantList binds;
  ASSERT_TRUE(Groups::buildSelection({QDate(2026, 3, 1), QDate(2026, 10, 31), {}, {}}, &sql, &binds, &error));
  std::vector<Groups::Member> members;
  ASSERT_TRUE(Groups::load(sql, binds, &members, &error)) << error.toStdString();
  ASSERT_EQ(members.size(), cases.size());
  QStringList invalid;
  for (const Groups::Member& m : members) {
    // The record's own report: its row and its answers, scored again.
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT * FROM \"user\" WHERE \"ID\" = ?"));
    q.addBindValue(m.id);
    ASSERT_TRUE(q.exec() && q.next());
    CurrentTestRecord t;
    StoredRecord::read(q.record(), t);
    StoredRecord::loadAnswers(q.value(0), t);
    ASSERT_TRUE(StoredRecord::rescore(t, &error)) << error.toStdString();
    EXPECT_EQ(m.unanswered, t.unanswered) << m.id;
    EXPECT_EQ(m.valid, Scoring::IsValidProtocol(t.raw, t.t_cn, t.unanswered)) << m.id;
    if (!m.valid) invalid << QString::number(m.id);
  }
  EXPECT_EQ(invalid.join(QLatin1Char(',')), QStringLiteral("11,14,16"));
  QStringList listed;
  for (const Groups::ScreenEntry& e : Groups::screen(members, 70)) {
    listed << QString::number(e.member->id);
    EXPECT_EQ(Groups::screenRow(e).last(), QStringLiteral("无效，建议重测"));
  }
  listed.sort();
  EXPECT_EQ(listed.join(QLatin1Char(',')), QStringLiteral("11,14,16"));
  EXPECT_EQ(Groups::summarise(members).invalid, 3);
}

INSTANTIATE_TEST_SUITE_P(BothStores, GroupValidityOnStore, ::testing::Values(StoreKind::Files, StoreKind::Server),
                         storeKindName);

INSTANTIATE_TEST_SUITE_P(BothStores, LocalNormsOnStore, ::testing::Values(StoreKind::Files, StoreKind::Server),
                         storeKindName);

TEST(GroupPrint, ReportAndListPdfHoldEverySection) {
  TestDataFolder folder;
  std::vector<Groups::Member> group;
  for (int i = 0; i < 30; ++i) {
    group.push_back(member(i + 1, i % 2 ? QStringLiteral("女") : QStringLiteral("男"), {{10, 50 + i}}, 15 + i));
    group.back().name = QStringLiteral("学生%1").arg(i + 1);
    group.back().codeType = QStringLiteral("78");
  }
  PrintWriter w;
  Groups::printGroupReport(w, false, QStringLiteral("2026-11-01 至 2026-11-30"), Groups::summarise(group));
  const QString report = folder.file(QStringLiteral("group.pdf"));
  QString error;
  ASSERT_TRUE(w.savePdf(report, &error)) << error.toStdString();
  const QString text = pdfText(report);
  for (const char* heading : {"团体分析报告", "1、性别与年龄", "2、平均剖面", "3、各量表高分人数", "4、两点编码类型",
                              "5、效度", "78", "记录数：30"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(heading))) << heading;

  PrintWriter list;
  Groups::printScreeningList(list, false, QStringLiteral("测试团体"), 70, Groups::screen(group, 70));
  const QString listPdf = folder.file(QStringLiteral("list.pdf"));
  ASSERT_TRUE(list.savePdf(listPdf, &error));
  const QString listText = pdfText(listPdf);
  EXPECT_TRUE(listText.contains(QStringLiteral("预警名单")));
  EXPECT_TRUE(listText.contains(QStringLiteral("学生30")));   // Sc 79
  EXPECT_TRUE(listText.contains(QStringLiteral("学生21")));   // Sc 70
  EXPECT_FALSE(listText.contains(QStringLiteral("学生20")));  // Sc 69

  const QString csv = folder.file(QStringLiteral("list.csv"));
  ASSERT_TRUE(Groups::writeScreenCsv(csv, Groups::screen(group, 70), &error));
  QFile f(csv);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
  EXPECT_EQ(bytes.count("\r\n"), 11);  // headings and ten names
}

TEST(GroupPrint, MeanTableKeptWholeScalesInTheReportsOrderAndATieAtTenthShown) {
  TestDataFolder folder;
  // Twelve code types: nine of three members, two of two (tied at the tenth place), one of one.
  std::vector<Groups::Member> group;
  const QStringList codes{QStringLiteral("12"), QStringLiteral("13"), QStringLiteral("14"), QStringLiteral("15"),
                          QStringLiteral("16"), QStringLiteral("17"), QStringLiteral("18"), QStringLiteral("19"),
                          QStringLiteral("10"), QStringLiteral("23"), QStringLiteral("56"), QStringLiteral("89")};
  for (int c = 0; c < codes.size(); ++c)
    for (int n = 0; n < (c < 9 ? 3 : c < 11 ? 2 : 1); ++n) {
      group.push_back(member(int(group.size()) + 1, n % 2 ? QStringLiteral("女") : QStringLiteral("男"),
                             {{3, 55}, {5, 65}}, 20 + n));
      group.back().codeType = codes[c];
    }
  const Groups::Summary s = Groups::summarise(group);
  ASSERT_EQ(s.codeTypes.size(), 11);
  EXPECT_EQ(s.codeTypes[9], std::make_pair(QStringLiteral("23"), 2));
  EXPECT_EQ(s.codeTypes[10], std::make_pair(QStringLiteral("56"), 2));
  EXPECT_TRUE(Groups::tiedCodeTypesText(s).contains(QStringLiteral("第10位并列")))
      << Groups::tiedCodeTypesText(s).toStdString();
  Groups::Summary untied = s;
  untied.codeTypes.resize(10);
  EXPECT_TRUE(Groups::tiedCodeTypesText(untied).isEmpty());

  PrintWriter w;
  Groups::printGroupReport(w, false, QStringLiteral("2026-11-01 至 2026-11-30"), s);
  const QString pdf = folder.file(QStringLiteral("group.pdf"));
  QString error;
  ASSERT_TRUE(w.savePdf(pdf, &error)) << error.toStdString();
  // The mean-profile table on one page: its heading once, every row with it.
  QSet<int> headingPages, rowPages;
  for (const PdfWord& word : pdfWords(pdf)) {
    if (word.text == QStringLiteral("美国T")) headingPages << word.page;
    if (word.text == QStringLiteral("±")) rowPages << word.page;
  }
  EXPECT_EQ(headingPages.size(), 1);
  EXPECT_EQ(rowPages, headingPages);
  // Its rows and the chart's and counts' scales in the order of every report: Hs D Hy.
  QStringList order;
  const QString text = pdfText(pdf);
  for (const QString& line : text.split(QLatin1Char('\n')))
    if (line.contains(QStringLiteral("±"))) order << line.trimmed().section(QLatin1Char(' '), 0, 0);
  EXPECT_EQ(order.join(QLatin1Char(' ')), QStringLiteral("L F K Hs D Hy Pd Mf Pa Pt Sc Ma Si"));
  EXPECT_FALSE(text.contains(QStringLiteral("HY")));
  // The code-type table: "23  2  6.5%" and so on, the tie at the tenth place listed and said.
  static const QRegularExpression codeRow(QStringLiteral("^\\s*(\\d\\d)\\s+\\d+\\s+[\\d.]+%\\s*$"));
  QStringList listed;
  for (const QString& line : text.split(QLatin1Char('\n')))
    if (const auto m = codeRow.match(line); m.hasMatch()) listed << m.captured(1);
  EXPECT_EQ(listed.join(QLatin1Char(' ')), QStringLiteral("10 12 13 14 15 16 17 18 19 23 56"));
  EXPECT_TRUE(text.contains(QStringLiteral("第10位并列")));
}
