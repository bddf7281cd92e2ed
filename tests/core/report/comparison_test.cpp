// Retest comparison: which tests belong together, their T-scores and change, the chart's points
// against the table, and the printed page.
#include "core/report/Comparison.h"
#include "core/print/PrintWriter.h"
#include "core/records/StoredAnswers.h"
#include "core/records/StoredRecord.h"
#include "core/report/ReportBuilder.h"
#include "support/ComparisonFixture.h"
#include "support/PdfProbe.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QSqlRecord>
#include <QTemporaryDir>

namespace {
// The display T-scores of a record as its own report shows them.
std::array<int16_t, FactorOrder::kDisplay> reportedTcn(qint64 id) {
  QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
  q.prepare(QStringLiteral("SELECT * FROM \"user\" WHERE \"ID\" = ?"));
  q.addBindValue(id);
  EXPECT_TRUE(q.exec() && q.next());
  CurrentTestRecord t;
  StoredRecord::read(q.record(), t);
  QString error;
  EXPECT_TRUE(StoredRecord::rescore(t, &error));
  return Report::BuildReportView(t).t_cn;
}

// Display position under profile label 0..12.
int displayOf(int label) { return label == 3 ? 5 : label == 5 ? 3 : label; }
}  // namespace

TEST(Comparison, TheSubjectsTestsInDateOrder) {
  TestDataFolder folder;
  const RetestRecords r;
  QList<Comparison::Candidate> tests;
  QString error;
  ASSERT_TRUE(Comparison::sameSubject(r.third, &tests, &error)) << error.toStdString();
  ASSERT_EQ(tests.size(), 3) << "the woman of the same name is someone else";
  EXPECT_EQ(tests[0].id, r.first);
  EXPECT_EQ(tests[0].date, QStringLiteral("2023.11.20"));
  EXPECT_EQ(tests[1].id, r.second);
  EXPECT_EQ(tests[2].id, r.third);
  ASSERT_TRUE(Comparison::sameSubject(r.otherSex, &tests, &error));
  EXPECT_EQ(tests.size(), 1);
}

TEST(Comparison, ScoresAreThoseOfEachReportAndTheChangeIsMarkedFromTenOn) {
  TestDataFolder folder;
  const RetestRecords r;
  Comparison::Data d;
  QString error;
  ASSERT_TRUE(Comparison::load({r.third, r.first, r.second}, &d, &error)) << error.toStdString();
  EXPECT_EQ(d.ids, (QList<qint64>{r.first, r.second, r.third}));
  EXPECT_EQ(d.dates,
            (QStringList{QStringLiteral("2023.11.20"), QStringLiteral("2024.06.01"), QStringLiteral("2025.01.15")}));
  EXPECT_EQ(d.name, QStringLiteral("李明"));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(d.t_cn[i], reportedTcn(d.ids[i])) << i;
  const QList<QStringList> table = Comparison::tableTexts(d);
  ASSERT_EQ(table.size(), 5);
  EXPECT_EQ(table[0].mid(0, 5), (QStringList{QStringLiteral("测试日期"), QStringLiteral("L"), QStringLiteral("F"),
                                             QStringLiteral("K"), QStringLiteral("Hs")}));
  bool sawMarked = false, sawUnmarked = false;
  for (int label = 0; label < FactorOrder::kDisplay; ++label) {
    const int p = displayOf(label);
    const int change = d.t_cn[2][p] - d.t_cn[0][p];
    EXPECT_EQ(table[1][label + 1], QString::number(d.t_cn[0][p]));
    EXPECT_EQ(table[3][label + 1], QString::number(d.t_cn[2][p]));
    const QString shown = table[4][label + 1];
    EXPECT_EQ(shown.endsWith(QLatin1Char('*')), change >= 10 || change <= -10) << shown.toStdString();
    QString number = shown;
    number.remove(QLatin1Char('*'));
    EXPECT_EQ(number.toInt(), change);
    EXPECT_EQ(number.startsWith(QLatin1Char('+')), change > 0);
    (shown.endsWith(QLatin1Char('*')) ? sawMarked : sawUnmarked) = true;
  }
  EXPECT_TRUE(sawMarked && sawUnmarked) << "the fixture has both kinds";
}

TEST(Comparison, RefusesWhatCannotBeCompared) {
  TestDataFolder folder;
  const RetestRecords r;
  const qint64 other = addTestRecord(QStringLiteral("王芳"), QStringLiteral("男"), QStringLiteral("2024-01-01"),
                                     {3, 12, 14, 25, 30, 12, 22, 30, 33, 14, 20, 30, 22, 35});
  struct Case {
    QList<qint64> ids;
    QString message;
  };
  const Case cases[] = {
      {{r.first}, QStringLiteral("请选择 2 至 5 次测试进行比较。")},
      {{r.first, r.second, r.third, r.first, r.second, r.third}, QStringLiteral("请选择 2 至 5 次测试进行比较。")},
      {{r.first, r.otherSex}, QStringLiteral("不是同一受试者")},
      {{r.first, other}, QStringLiteral("不是同一受试者")},
      {{r.first, r.first}, QStringLiteral("选了两次")},
      {{r.first, 9999}, QStringLiteral("没有序号为 9999 的记录。")},
  };
  for (const Case& c : cases) {
    Comparison::Data d;
    QString error;
    EXPECT_FALSE(Comparison::load(c.ids, &d, &error));
    EXPECT_TRUE(error.contains(c.message)) << error.toStdString();
  }
}

TEST(Comparison, ChartPointsStandWhereTheTableSaysInEachTestsColour) {
  Comparison::Data d;
  d.dates = {QStringLiteral("2020.01.01"), QStringLiteral("2021.01.01"), QStringLiteral("2022.01.01"),
             QStringLiteral("2023.01.01"), QStringLiteral("2024.01.01")};
  for (int i = 0; i < 5; ++i) {
    std::array<int16_t, FactorOrder::kDisplay> t{};
    // Tests 12 T apart, so that no two markers touch.
    for (int p = 0; p < FactorOrder::kDisplay; ++p) t[p] = int16_t(20 + 15 * i + (p % 3));
    d.t_cn << t;
  }
  const QImage chart = Comparison::drawChart(d, 1);
  const QImage grey = chart.convertToFormat(QImage::Format_Grayscale8);
  const QList<QStringList> table = Comparison::tableTexts(d);
  for (int i = 0; i < 5; ++i) {
    const QColor want = Comparison::lineColor(i);
    for (int label = 1; label <= FactorOrder::kDisplay; ++label) {
      const QPointF at = Comparison::chartPoint(label, table[i + 1][label].toInt());
      const QColor got = chart.pixelColor(at.toPoint());
      EXPECT_LT(qAbs(got.red() - want.red()) + qAbs(got.green() - want.green()) + qAbs(got.blue() - want.blue()), 40)
          << "test " << i << " label " << label;
      // Dark enough to print on a black-and-white printer.
      EXPECT_LT(qGray(grey.pixel(at.toPoint())), 170) << "test " << i;
    }
  }
  // The five lines have five colours, none close to another.
  for (int a = 0; a < 5; ++a)
    for (int b = a + 1; b < 5; ++b) {
      const QColor x = Comparison::lineColor(a), y = Comparison::lineColor(b);
      EXPECT_GT(qAbs(x.red() - y.red()) + qAbs(x.green() - y.green()) + qAbs(x.blue() - y.blue()), 100) << a << b;
    }
}

TEST(Comparison, PdfHoldsEveryDateAndScore) {
  TestDataFolder folder;
  const RetestRecords r;
  Comparison::Data d;
  QString error;
  ASSERT_TRUE(Comparison::load({r.first, r.second, r.third}, &d, &error)) << error.toStdString();
  PrintWriter w;
  Comparison::print(w, false, d);
  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("compare.pdf"));
  ASSERT_TRUE(w.savePdf(pdf, &error)) << error.toStdString();
  EXPECT_EQ(pdfPageCount(pdf), 1);
  const QList<PdfWord> words = pdfWords(pdf);
  const QList<QStringList> table = Comparison::tableTexts(d);
  // Each row of the table read back from the page, cell by cell, on one line.
  for (int row = 1; row < table.size(); ++row) {
    const PdfWord head = findWord(words, table[row][0]);
    ASSERT_FALSE(head.text.isEmpty()) << table[row][0].toStdString();
    QStringList line;
    for (const PdfWord& word : words)
      if (word.page == head.page && qAbs(word.yMin - head.yMin) < 0.5 && word.xMin > head.xMax) line << word.text;
    EXPECT_EQ(line, table[row].mid(1)) << table[row][0].toStdString();
  }
  const QString text = pdfText(pdf);
  EXPECT_TRUE(text.contains(QStringLiteral("姓名:李明")));
  EXPECT_TRUE(text.contains(Comparison::markNote().left(8)));
}

TEST(Comparison, ATestInvalidOnlyByItsUnansweredItemsIsMarkedAsItsReportJudgesIt) {
  TestDataFolder folder;
  const RetestRecords r;
  QByteArray answers(399, '2');
  for (int i = 0; i < 35; ++i) answers[i * 7] = '0';
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  QString error;
  ASSERT_TRUE(StoredAnswers::save(db, r.second, answers, &error)) << error.toStdString();
  Comparison::Data d;
  ASSERT_TRUE(Comparison::load({r.first, r.second}, &d, &error)) << error.toStdString();
  EXPECT_EQ(d.valid, (QList<bool>{true, false}));
  const QList<QStringList> table = Comparison::tableTexts(d);
  EXPECT_EQ(table[1][0], QStringLiteral("2023.11.20"));
  EXPECT_EQ(table[2][0], QStringLiteral("2024.06.01（无效）"));
  EXPECT_TRUE(Comparison::markNote(d).contains(QStringLiteral("（无效）该次问卷无效，建议重测。")));
  EXPECT_FALSE(Comparison::markNote().contains(QStringLiteral("无效")));
}
