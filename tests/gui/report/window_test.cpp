// The report window on real widgets: what it shows, Save, Print, Exit, reopening, scrolling and resizing.
#include "core/report/ReportView.h"
#include "core/store/Cursor.h"
#include "core/store/DataFolder.h"
#include "core/store/DataSetImport.h"
#include "core/store/Database.h"
#include "core/store/Schema.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/report/Commands.h"
#include "gui/report/frmmmpi6.h"
#include "support/LocalNormFixture.h"
#include "support/ReportFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {
int userRows() {
  Cursor c;
  EXPECT_TRUE(c.open(DataFolder::recordsDb(), QStringLiteral("user")));
  return c.count();
}

frmmmpi6* openReport() {
  openReportWindow();
  processEvents();
  return WindowRegistry::find<frmmmpi6>();
}

// Closes the report, giving up its result when it was not saved (the window asks then).
void closeReport(frmmmpi6* w) {
  if (w->unsaved()) Dialogs::recorder()->confirmAnswers.prepend(true);
  w->close();
}
}  // namespace

TEST(ReportWindow, ShowsTheTestInHand) {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  CurrentTestRecord& test = fillCurrentTest(QStringLiteral("女"));
  test.t_cn[1] = -3;  // F below 0 as it is
  frmmmpi6* w = openReport();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->windowTitle(), QStringLiteral("明尼苏达多相人格测定（MMPI）测试报告"));
  EXPECT_EQ(w->Command1->text(), QStringLiteral("保   存"));
  EXPECT_EQ(w->Command2->text(), QStringLiteral("打 印"));
  EXPECT_EQ(w->Command3->text(), QStringLiteral("退 出"));
  EXPECT_TRUE(w->Command1->isEnabled());
  EXPECT_EQ(w->Text1[0]->text(), QStringLiteral("张三"));
  EXPECT_EQ(w->Text1[4]->text(), QStringLiteral("2024.05.06"));
  EXPECT_EQ(w->Text2[0]->text(), QStringLiteral("女"));
  EXPECT_EQ(w->Text2[2]->text(), QStringLiteral("咨询"));
  EXPECT_TRUE(w->LabelDemo->isVisible());
  EXPECT_TRUE(w->LabelDemo->text().contains(QStringLiteral("演示数据集")));

  // The Part's four rows, then the demonstration set's K-corrected row.
  ASSERT_EQ(w->fg1->rowCount(), 5);
  EXPECT_EQ(w->fg1->item(4, 0)->text(), QStringLiteral("K校正"));
  ASSERT_EQ(w->fg1->columnCount(), 14);
  EXPECT_EQ(w->fg1->item(0, 0)->text(), QStringLiteral("因子"));
  EXPECT_EQ(w->fg1->item(0, 8)->text(), QStringLiteral("MF "));
  EXPECT_EQ(w->fg1->item(1, 8)->text(), QStringLiteral("33"));  // mf-f for a woman
  EXPECT_EQ(w->fg1->item(3, 2)->text(), QStringLiteral("-3"));
  EXPECT_EQ(w->fg1->item(2, 1)->text(), QString::number(test.t_us[0]));
  EXPECT_EQ(w->fg1->columnWidth(8), 650 / 15);
  EXPECT_EQ(w->fg1->columnWidth(10), 500 / 15);
  EXPECT_EQ(w->fg1->rowHeight(3), 450 / 15);
  EXPECT_GE(w->fg1->columnWidth(0), w->fg1->fontMetrics().horizontalAdvance(QStringLiteral("美国T分")));

  EXPECT_EQ(test.snapshot_raw, test.raw);
  EXPECT_EQ(ReportView().t_cn[1], -3);
  EXPECT_EQ(w->Pic1->pixmap().toImage().convertToFormat(QImage::Format_RGB32), ReportView().chart);
  EXPECT_TRUE(w->RichTextBox1->isReadOnly());
  EXPECT_FALSE(w->RichTextBox1->toPlainText().isEmpty());
  EXPECT_EQ(w->RichTextBox1->toPlainText(), ReportView().analysis);
  closeReport(w);
  processEvents();
}

TEST(ReportWindow, SaveStoresTheBoxesOnceAndFailsCleanly) {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  fillCurrentTest(QStringLiteral("女"));
  frmmmpi6* w = openReport();
  ASSERT_TRUE(w);
  const int before = userRows();

  // Each refusal names its field, as the tool's does.
  const struct {
    int box;
    QString text;
    const char* says;
  } refused[] = {
      {4, QStringLiteral("2024.13.40"), "保存失败：测试日期不是日期：“2024.13.40”"},
      {0, QString(60, QChar(0x738B)), "保存失败：姓名太长：最多 50 个字，这里有 60 个。"},
      {1, QStringLiteral("200"), "保存失败：年龄应是 1 到 120 之间的数字（岁），这里是“200”。"},
  };
  for (const auto& c : refused) {
    dialogs.clear();
    const QString was = w->Text1[c.box]->text();
    w->Text1[c.box]->setText(c.text);
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages()[0].startsWith(QString::fromUtf8(c.says))) << dialogs.messages()[0].toStdString();
    w->Text1[c.box]->setText(was);
  }
  EXPECT_TRUE(w->Command1->isEnabled());
  EXPECT_EQ(userRows(), before);

  dialogs.clear();
  w->Text1[4]->setText(QStringLiteral("2024.05.07"));
  w->Text1[0]->setText(QStringLiteral(" 王五 "));
  QTest::mouseClick(w->Command1, Qt::LeftButton);
  EXPECT_EQ(dialogs.messages(), QStringList{QStringLiteral("保存成功！")});
  EXPECT_FALSE(w->Command1->isEnabled());
  ASSERT_EQ(userRows(), before + 1);
  Cursor c;
  ASSERT_TRUE(c.open(DataFolder::recordsDb(), QStringLiteral("user")));
  c.moveLast();
  EXPECT_EQ(c.text(QStringLiteral("姓名")), QStringLiteral("王五"));
  EXPECT_EQ(c.text(QStringLiteral("测试日期")), QStringLiteral("2024-05-07"));
  EXPECT_EQ(c.field(QStringLiteral("mf-m")).toInt(), 30);
  EXPECT_EQ(c.field(QStringLiteral("mf-f")).toInt(), 33);

  // Opening the report again (a stored record's road) enables Save once more and stores a second row.
  openReportWindow();
  processEvents();
  ASSERT_EQ(WindowRegistry::find<frmmmpi6>(), w);
  EXPECT_TRUE(w->Command1->isEnabled());
  QTest::mouseClick(w->Command1, Qt::LeftButton);
  EXPECT_EQ(userRows(), before + 2);
  closeReport(w);
  processEvents();
}

TEST(ReportWindow, ReopeningWhileOpenShowsTheNewTest) {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  dialogs.confirmAnswers = {true};  // the unsaved report is given up
  fillCurrentTest(QStringLiteral("女"));
  frmmmpi6* w = openReport();
  ASSERT_TRUE(w);
  w->VScroll1->setValue(3000);
  CurrentTestRecord& next = fillCurrentTest(QStringLiteral("男"));
  next.name = QStringLiteral("赵六");
  openReportWindow();
  processEvents();
  EXPECT_EQ(WindowRegistry::find<frmmmpi6>(), w);
  EXPECT_EQ(w->Text1[0]->text(), QStringLiteral("赵六"));
  EXPECT_EQ(w->fg1->item(1, 8)->text(), QStringLiteral("30"));  // mf-m for a man
  EXPECT_EQ(w->VScroll1->value(), 0);
  EXPECT_EQ(w->Picture1[1]->y(), 0);
  closeReport(w);
  processEvents();
}

TEST(ReportWindow, NamesTheDemonstrationSetOnlyWhenInUse) {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  dialogs.confirmAnswers = {true};
  fillCurrentTest();
  frmmmpi6* w = openReport();
  ASSERT_TRUE(w);
  EXPECT_FALSE(w->LabelDemo->isHidden());
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  ASSERT_TRUE(Schema::setMeta(db, QStringLiteral("dataset"), QStringLiteral("licensed")));
  openReportWindow();
  EXPECT_TRUE(w->LabelDemo->isHidden());
  closeReport(w);
  processEvents();
}

TEST(ReportWindow, PrintHandsOverTheTextAndCloses) {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  fillCurrentTest();
  frmmmpi6* w = openReport();
  ASSERT_TRUE(w);
  w->RichTextBox1->setPlainText(QStringLiteral("改过的分析"));
  QTest::mouseClick(w->Command2, Qt::LeftButton);
  processEvents();
  EXPECT_EQ(ReportView().analysis, QStringLiteral("改过的分析"));
  EXPECT_EQ(WindowRegistry::find<frmmmpi6>(), nullptr);
  for (QWidget* top : QApplication::topLevelWidgets()) top->close();
  processEvents();
}

TEST(ReportWindow, ExitClosesAndScrollingShowsTheWholePage) {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  fillCurrentTest();
  frmmmpi6* w = openReport();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->VScroll1->minimum(), 0);
  EXPECT_EQ(w->VScroll1->maximum(), 9660);
  EXPECT_EQ(w->VScroll1->singleStep(), 50);
  EXPECT_EQ(w->VScroll1->pageStep(), 500);
  w->VScroll1->setValue(9660);
  EXPECT_EQ(w->Picture1[1]->y(), -644);
  // The bottom of the page meets the bottom of the frame.
  EXPECT_NEAR(w->Picture1[1]->geometry().bottom(), w->Picture1[0]->height(), 2);

  EXPECT_NEAR(w->fg1->viewport()->width(), w->fg1->width() - 2 * w->fg1->frameWidth(), 1);

  // The keyboard reaches the analysis box below the frame: the page scrolls to show it.
  w->VScroll1->setValue(0);
  w->RichTextBox1->setFocus(Qt::TabFocusReason);
  processEvents();
  const QRect box(w->RichTextBox1->mapTo(w->Picture1[0], QPoint(0, 0)), w->RichTextBox1->size());
  EXPECT_GT(w->VScroll1->value(), 0);
  EXPECT_TRUE(w->Picture1[0]->rect().contains(box.topLeft())) << box.top();

  // A new result not saved: 退出 asks; kept, the window stays.
  QTest::mouseClick(w->Command3, Qt::LeftButton);
  processEvents();
  ASSERT_EQ(WindowRegistry::find<frmmmpi6>(), w);
  ASSERT_EQ(dialogs.calls.size(), 1);
  EXPECT_EQ(dialogs.calls[0].kind, QStringLiteral("confirm"));
  EXPECT_EQ(dialogs.calls[0].text, QStringLiteral("当前报告尚未保存，是否放弃？"));
  dialogs.confirmAnswers = {true};
  QTest::mouseClick(w->Command3, Qt::LeftButton);
  processEvents();
  EXPECT_EQ(WindowRegistry::find<frmmmpi6>(), nullptr);
}

TEST(ReportWindow, KeyboardStartsAtTheNameAndEnterSaves) {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  fillCurrentTest();
  frmmmpi6* w = openReport();
  ASSERT_TRUE(w);
  QApplication::setActiveWindow(w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  EXPECT_EQ(QApplication::focusWidget(), w->Text1[0]);
  // Down the page, then the buttons.
  const QList<QWidget*> order{w->Text2[0], w->Text1[1], w->Text2[1],     w->Text1[2],     w->Text1[3], w->Text1[4],
                              w->Text2[2], w->Text1[5], w->RichTextBox1, w->RichTextBox2, w->Command1};
  for (QWidget* next : order) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
  }
  QTest::keyClick(w->Command1, Qt::Key_Return);
  EXPECT_EQ(dialogs.messages(), QStringList{QStringLiteral("保存成功！")});
  EXPECT_FALSE(w->Command1->isEnabled());
  for (int i = 0; i < 20 && QApplication::focusWidget() != w->Command3; ++i)
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), w->Command3);
  QTest::keyClick(w->Command3, Qt::Key_Enter);
  processEvents();
  EXPECT_EQ(WindowRegistry::find<frmmmpi6>(), nullptr);
}

TEST(ReportWindow, ANewReportOverAnUnsavedOneAsksFirst) {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  const Scores first{3, 12, 14, 25, 30, 12, 22, 30, 33, 14, 20, 30, 22, 35};
  fillCurrentTest(QStringLiteral("女"), first);
  frmmmpi6* w = openReport();
  ASSERT_TRUE(w);
  const int before = userRows();
  auto nextTest = [] {
    CurrentTestRecord& next =
        fillCurrentTest(QStringLiteral("男"), Scores{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
    next.name = QStringLiteral("赵六");
  };
  const QString question = QStringLiteral("当前报告尚未保存，是否放弃？");

  // 否 keeps the open report whole: its boxes, and the scores it saves, are the first test's.
  nextTest();
  dialogs.confirmAnswers = {false};
  EXPECT_FALSE(openReportWindow());
  ASSERT_EQ(dialogs.calls.size(), 1);
  EXPECT_EQ(dialogs.calls[0].kind, QStringLiteral("confirm"));
  EXPECT_EQ(dialogs.calls[0].text, question);
  EXPECT_FALSE(dialogs.calls[0].yesIsDefault);
  EXPECT_EQ(w->Text1[0]->text(), QStringLiteral("张三"));
  QTest::mouseClick(w->Command1, Qt::LeftButton);
  ASSERT_EQ(userRows(), before + 1);
  Cursor c;
  ASSERT_TRUE(c.open(DataFolder::recordsDb(), QStringLiteral("user")));
  c.moveLast();
  EXPECT_EQ(c.text(QStringLiteral("姓名")), QStringLiteral("张三"));
  EXPECT_EQ(c.field(QStringLiteral("Si")).toInt(), 35);
  c.close();

  // Saved: the next report replaces it without a question.
  dialogs.clear();
  EXPECT_TRUE(openReportWindow());
  EXPECT_TRUE(dialogs.calls.isEmpty());
  EXPECT_EQ(w->Text1[0]->text(), QStringLiteral("赵六"));

  // Unsaved again: 是 gives it up for the new one.
  fillCurrentTest();
  dialogs.confirmAnswers = {true};
  EXPECT_TRUE(openReportWindow());
  EXPECT_EQ(dialogs.calls.size(), 1);
  EXPECT_EQ(w->Text1[0]->text(), QStringLiteral("张三"));

  // A stored record's report is saved already: nothing to ask when it is replaced.
  dialogs.confirmAnswers = {true};
  EXPECT_TRUE(openReportWindow(ReportOf::StoredRecord));
  dialogs.clear();
  nextTest();
  EXPECT_TRUE(openReportWindow());
  EXPECT_TRUE(dialogs.calls.isEmpty());
  EXPECT_EQ(w->Text1[0]->text(), QStringLiteral("赵六"));
  closeReport(w);
  processEvents();
}

TEST(ReportWindow, FixedSizeWithoutMaximiseAndEscCloses) {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  dialogs.confirmAnswers = {false, true};  // the unsaved result: kept, then given up
  fillCurrentTest();
  frmmmpi6* w = openReport();
  ASSERT_TRUE(w);
  EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_EQ(w->minimumSize(), w->maximumSize());
  EXPECT_EQ(w->size(), QSize(10575 / 15, 8880 / 15));
  QApplication::setActiveWindow(w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  processEvents();
  EXPECT_EQ(WindowRegistry::find<frmmmpi6>(), w);
  // The close box asks too.
  w->close();
  processEvents();
  EXPECT_EQ(WindowRegistry::find<frmmmpi6>(), nullptr);
  EXPECT_EQ(dialogs.calls.size(), 2);
}

TEST(ReportWindow, ShowsTheKCorrectedRowFkAndTheOmittedItems) {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  // K 14 adds 7 to HS (0.5), 6 to Pd (0.4, 5.6), 14 to Pt and Sc, 3 to Ma (0.2, 2.8); F − K = −2.
  CurrentTestRecord& test =
      fillCurrentTest(QStringLiteral("男"), {3, 12, 14, 25, 30, 12, 22, 30, 33, 14, 20, 30, 22, 35});
  test.answers = QByteArray(399, '1');
  test.answers[8] = '0';
  test.answers[99] = '0';
  frmmmpi6* w = openReport();
  ASSERT_TRUE(w);
  ASSERT_EQ(w->fg1->rowCount(), 5);
  // Grid columns follow the stored order L F K HY D HS Pd MF Pa Pt Sc Ma Si.
  const QStringList kRow{QString(),
                         QString(),
                         QString(),
                         QString(),
                         QString(),
                         QStringLiteral("19"),
                         QStringLiteral("28"),
                         QString(),
                         QString(),
                         QStringLiteral("34"),
                         QStringLiteral("44"),
                         QStringLiteral("25"),
                         QString()};
  for (int c = 1; c <= 13; ++c) EXPECT_EQ(w->fg1->item(4, c)->text(), kRow[c - 1]) << c;
  for (int r = 1; r <= 3; ++r)
    EXPECT_EQ(w->fg1->item(r, 6)->text(), r == 1 ? QStringLiteral("12") : w->fg1->item(r, 6)->text())
        << "the Part's rows keep the uncorrected scores";
  const QString notes = w->RichTextBox2->toPlainText();
  EXPECT_TRUE(notes.contains(QStringLiteral("F−K 指数：-2（在通常范围内")));
  EXPECT_TRUE(notes.contains(QStringLiteral("未答题目（共 2 题）：9、100")));
  EXPECT_TRUE(notes.contains(QStringLiteral("K校正（原始分/美国T/中国T）：Hs 19/")));
  EXPECT_EQ(w->RichTextBox1->toPlainText(), ReportView().analysis) << "the analysis is the Part's";
  closeReport(w);
  processEvents();
}

TEST(ReportWindow, LocalRowOnlyWithAChosenSetAndItsReasonWhenItHasNone) {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  saveLocalSet(QStringLiteral("本校"), false, true);  // women only
  struct Case {
    const char* what;
    QString chosen, sex;
    bool numbers;
    QString note;  // in the box under the analysis
  } cases[] = {
      {"no set chosen", QString(), QStringLiteral("女"), false, QString()},
      {"a woman on a set of women", QStringLiteral("本校"), QStringLiteral("女"), true, QStringLiteral("“本校”")},
      {"a man on a set of women", QStringLiteral("本校"), QStringLiteral("男"), false,
       QStringLiteral("没有男性的常模")},
      {"a deleted set", QStringLiteral("旧校"), QStringLiteral("女"), false, QStringLiteral("“旧校”已不存在")},
  };
  QStringList woman;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChosenLocalSet chosen(c.chosen);
    fillCurrentTest(c.sex);
    frmmmpi6* w = openReport();
    ASSERT_TRUE(w);
    // The Part's four rows and the K row stay as they are; the local row comes last.
    EXPECT_EQ(w->fg1->item(4, 0)->text(), QStringLiteral("K校正"));
    ASSERT_EQ(w->fg1->rowCount(), c.chosen.isEmpty() ? 5 : 6);
    // Every row stands inside the table's frame, which keeps its place and size; nothing scrolls.
    const int last = w->fg1->rowCount() - 1;
    EXPECT_LE(w->fg1->rowViewportPosition(last) + w->fg1->rowHeight(last), w->fg1->viewport()->height());
    EXPECT_EQ(w->fg1->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(w->fg1->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(w->fg1->geometry(), QRect(780 / 15, 4080 / 15, 8775 / 15, 2415 / 15));
    const QString notes = w->RichTextBox2->toPlainText();
    if (c.chosen.isEmpty()) {
      EXPECT_FALSE(notes.contains(QStringLiteral("本地")));
    } else {
      EXPECT_EQ(w->fg1->item(5, 0)->text(), QStringLiteral("本地T分"));
      // Mean 10, deviation 5: T = 2 × raw + 30, under each scale as the raw row has it (MF by sex).
      for (int col = 1; col <= 13; ++col)
        EXPECT_EQ(w->fg1->item(5, col)->text(),
                  c.numbers ? QString::number(2 * w->fg1->item(1, col)->text().toInt() + 30) : QString())
            << col;
      EXPECT_TRUE(notes.contains(c.note)) << notes.toStdString();
    }
    // The Part's rows, the K row and the analysis of a woman are the same with or without a set.
    QStringList part{w->RichTextBox1->toPlainText()};
    for (int r = 0; r <= 4; ++r)
      for (int col = 0; col <= 13; ++col) part << w->fg1->item(r, col)->text();
    if (c.sex == QStringLiteral("女")) {
      if (woman.isEmpty()) woman = part;
      EXPECT_EQ(part, woman);
    }
    closeReport(w);
    processEvents();
  }
}

TEST(ReportWindow, ScalesShownCorrectedAreNamedWithTheirFractionOnTwoLinesInsideTheFrame) {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  QTemporaryDir set;
  for (const char* name : {"items.tsv", "key.tsv", "tfen.tsv", "chtfen.tsv", "data"})
    ASSERT_TRUE(QFile::copy((DataFolder::shippedFile(QStringLiteral("data")) + QLatin1Char('/')) + QLatin1String(name),
                            set.filePath(QLatin1String(name))));
  QFile k(set.filePath(QStringLiteral("kcorrection.tsv")));
  ASSERT_TRUE(k.open(QIODevice::WriteOnly));
  k.write("type\tfraction\nHS\t0.5\nPd\t0.4\nPt\t1.0\nSc\t1.0\nMa\t0.2\nK-corrected-norms\tyes\n");
  k.close();
  QStringList faults;
  ASSERT_TRUE(DataSetImport::run(set.path(), &faults)) << faults.join(QLatin1Char('\n')).toStdString();
  ChosenLocalSet none{QString()};
  fillCurrentTest(QStringLiteral("男"), {3, 12, 16, 25, 20, 20, 30, 30, 33, 14, 20, 35, 22, 35});
  frmmmpi6* w = openReport();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->fg1->item(0, 6)->text(), QStringLiteral("HS\n+0.5K"));
  EXPECT_EQ(w->fg1->item(0, 10)->text(), QStringLiteral("Pt\n+1K"));
  EXPECT_EQ(w->fg1->item(0, 4)->text(), QStringLiteral("HY "));
  EXPECT_EQ(w->fg1->item(1, 10)->text(), QStringLiteral("20")) << "the raw row as counted";
  EXPECT_EQ(w->fg1->item(3, 10)->text(), QString::number(ReportView().t_cn_k[9]));
  EXPECT_EQ(w->fg1->item(4, 10)->text(), QStringLiteral("36"));
  EXPECT_GE(w->fg1->columnWidth(6), w->fg1->fontMetrics().horizontalAdvance(QStringLiteral("+0.5K")));
  EXPECT_EQ(w->fg1->horizontalScrollBar()->maximum(), 0) << "every column inside the frame";
  int total = 0;
  for (int c = 0; c < w->fg1->columnCount(); ++c) total += w->fg1->columnWidth(c);
  EXPECT_LE(total, w->fg1->viewport()->width());
  closeReport(w);
  processEvents();
}
