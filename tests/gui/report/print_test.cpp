// The printed report read back from its PDF, and the preview window on real widgets.
#include "core/report/PrintReport.h"
#include "core/report/ProfileChart.h"
#include "core/report/ReportBuilder.h"
#include "core/report/ReportView.h"
#include "core/session/CurrentTest.h"
#include "gui/kit/CurtPrinter.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/report/Commands.h"
#include "gui/report/frmmmpi5.h"
#include "support/LocalNormFixture.h"
#include "support/PdfProbe.h"
#include "support/PrinterStandIn.h"
#include "support/ReportFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QtMath>

namespace {
const QStringList kLabels = {QStringLiteral("L"),  QStringLiteral("F"),  QStringLiteral("K"),  QStringLiteral("Hs"),
                             QStringLiteral("D"),  QStringLiteral("Hy"), QStringLiteral("Pd"), QStringLiteral("Mf"),
                             QStringLiteral("Pa"), QStringLiteral("Pt"), QStringLiteral("Sc"), QStringLiteral("Ma"),
                             QStringLiteral("Si")};

QString analysisOf(int length) {
  const QString pattern = QStringLiteral("甲乙丙丁戊己庚辛壬癸");
  QString text;
  for (int i = 0; i < length; ++i) text += pattern[i % pattern.size()];
  return text;
}

// A test picture of the chart box's design size at 96 dpi: 8055 × 4335 twips.
QImage testChart() {
  QImage image(537, 289, QImage::Format_RGB32);
  image.setDotsPerMeterX(3780);
  image.setDotsPerMeterY(3780);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setPen(Qt::black);
  p.drawRect(0, 0, 536, 288);
  p.drawLine(0, 288, 536, 0);
  return image;
}

// A subject and a view whose every number is different, so each cell shows where it came from.
void fillReport(const QString& analysis = analysisOf(95)) {
  CurrentTestRecord& t = CurrentTest();
  ReportView() = ReportViewRecord();  // the Part's figures only; the clinical lines are tested on their own
  t.name = QStringLiteral("李四");
  t.sex = QStringLiteral("男");
  t.age = QStringLiteral("31");
  t.education = QStringLiteral("大专");
  t.occupation = QStringLiteral("会计");
  t.nation = QStringLiteral("回");
  t.test_date = QStringLiteral("2024.03.02");
  t.source = QStringLiteral("门诊");
  t.address = QStringLiteral("上海市徐汇区");
  ReportViewRecord& v = ReportView();
  for (int p = 0; p < 13; ++p) {
    v.raw[p] = int16_t(p + 1);
    v.t_us[p] = int16_t(40 + p + 1);
    v.t_cn[p] = int16_t(60 + p + 1);
  }
  v.t_cn[4] = -3;
  v.t_us[9] = 112;
  v.raw[0] = 0;
  v.chart = testChart();
  v.analysis = analysis;
  ReportTitle() = QStringLiteral("明尼苏达多相人格测试报告");
}

QString keep(const QTemporaryDir& dir, const QString& name) {
  const QString path = dir.filePath(name);
  // MMPI_KEEP_PDF names a folder that keeps a copy of each PDF to look at.
  const QString folder = qEnvironmentVariable("MMPI_KEEP_PDF");
  if (!folder.isEmpty()) {
    QFile::remove(QDir(folder).filePath(name));
    QFile::copy(path, QDir(folder).filePath(name));
  }
  return path;
}

QString printToPdf(const QTemporaryDir& dir, const QString& name = QStringLiteral("report.pdf")) {
  PrintWriter w;
  PrintReport(w, false);
  QString error;
  EXPECT_TRUE(w.savePdf(dir.filePath(name), &error)) << error.toStdString();
  return keep(dir, name);
}

QStringList placed(const QList<PdfWord>& words) {
  QStringList out;
  for (const PdfWord& w : words)
    out << QStringLiteral("%1 %2 %3 %4").arg(w.page).arg(w.text).arg(w.xMin, 0, 'f', 2).arg(w.yMin, 0, 'f', 2);
  return out;
}

int indexOf(const QList<PdfWord>& words, const QString& text, int from) {
  for (int i = from; i < words.size(); ++i)
    if (words[i].text == text) return i;
  return -1;
}

// The table's four rows, each cell as (x centre, text), in the order printed.
QList<QList<PdfWord>> tableRows(const QList<PdfWord>& words) {
  QList<QList<PdfWord>> rows;
  for (const QString& caption :
       {QStringLiteral("因子"), QStringLiteral("原始分"), QStringLiteral("美国T分"), QStringLiteral("中国T分")}) {
    const int at = indexOf(words, caption, 0);
    EXPECT_GE(at, 0) << caption.toStdString();
    if (at < 0) return {};
    QList<PdfWord> row;
    for (int i = at + 1; i < words.size() && row.size() < 13 && qAbs(words[i].yMin - words[at].yMin) < 0.5; ++i)
      row << words[i];
    rows << row;
  }
  return rows;
}

void closeAll() {
  for (QWidget* top : QApplication::topLevelWidgets()) top->close();
  processEvents();
}
}  // namespace

TEST(PrintReport, NormalReportIsOnePageWithItsPartsInOrder) {
  QTemporaryDir dir;
  fillReport();
  const QString pdf = printToPdf(dir);
  EXPECT_EQ(pdfPageCount(pdf), 1);
  const QList<PdfWord> words = pdfWords(pdf);
  const QStringList expected = {QStringLiteral("明尼苏达多相人格测试报告"),
                                QStringLiteral("姓名:李四"),
                                QStringLiteral("性别:男"),
                                QStringLiteral("年龄:31"),
                                QStringLiteral("文化:大专"),
                                QStringLiteral("职业:会计"),
                                QStringLiteral("民族:回"),
                                QStringLiteral("测试日期:2024.03.02"),
                                QStringLiteral("受试来源:门诊"),
                                QStringLiteral("地址:上海市徐汇区"),
                                QStringLiteral("1、测试结果："),
                                QStringLiteral("因子"),
                                QStringLiteral("原始分"),
                                QStringLiteral("美国T分"),
                                QStringLiteral("中国T分"),
                                QStringLiteral("2、人格剖面图："),
                                QStringLiteral("3、测试报告"),
                                analysisOf(40)};
  int at = 0;
  for (const QString& text : expected) {
    const int found = indexOf(words, text, at);
    ASSERT_GE(found, 0) << text.toStdString() << " missing or out of order";
    at = found + 1;
  }
  // The second column stands 100 mm after the end of the first.
  const PdfWord name = words[indexOf(words, QStringLiteral("姓名:李四"), 0)];
  const PdfWord sex = words[indexOf(words, QStringLiteral("性别:男"), 0)];
  EXPECT_NEAR(sex.xMin - name.xMax, 100, 0.5);
  EXPECT_NEAR(name.yMin, sex.yMin, 0.1);
}

TEST(PrintReport, TableFollowsTheChartOrderWithHsAndHySwapped) {
  QTemporaryDir dir;
  fillReport();
  const QList<QList<PdfWord>> rows = tableRows(pdfWords(printToPdf(dir)));
  ASSERT_EQ(rows.size(), 4);
  for (const auto& row : rows) ASSERT_EQ(row.size(), 13);
  const ReportViewRecord& v = ReportView();
  for (int label = 1; label <= 13; ++label) {
    const int p = label == 4 ? 6 : label == 6 ? 4 : label;
    EXPECT_EQ(rows[0][label - 1].text, kLabels[label - 1]);
    EXPECT_EQ(rows[1][label - 1].text, QString::number(v.raw[p - 1])) << label;
    EXPECT_EQ(rows[2][label - 1].text, QString::number(v.t_us[p - 1])) << label;
    EXPECT_EQ(rows[3][label - 1].text, QString::number(v.t_cn[p - 1])) << label;
    const double centre = (rows[0][label - 1].xMin + rows[0][label - 1].xMax) / 2;
    for (int r = 1; r < 4; ++r)
      EXPECT_NEAR((rows[r][label - 1].xMin + rows[r][label - 1].xMax) / 2, centre, 0.3) << "column " << label;
  }
  EXPECT_EQ(rows[1][0].text, QStringLiteral("0"));
  EXPECT_EQ(rows[3][4].text, QStringLiteral("-3"));
}

TEST(PrintReport, ScoresComeFromTheReportAsTheWindowBuildsIt) {
  // Female: mf-f under Mf; male and any other text: mf-m. Hs and Hy as the chart plots them.
  struct Case {
    QString sex;
    int mfPosition;
  };
  for (const Case& c : {Case{QStringLiteral("女"), 9}, Case{QStringLiteral("男"), 8}, Case{QString(), 8}}) {
    TestDataFolder folder;
    QTemporaryDir dir;
    CurrentTestRecord& t = fillCurrentTest(c.sex, {3, 12, 14, 25, 30, 12, 22, 30, 33, 14, 20, 30, 22, 35});
    Report::BuildReport(t);
    ReportTitle() = QStringLiteral("明尼苏达多相人格测试报告");
    const QList<QList<PdfWord>> rows = tableRows(pdfWords(printToPdf(dir)));
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[1][7].text, QString::number(t.raw[c.mfPosition - 1])) << c.sex.toStdString();
    EXPECT_EQ(rows[1][3].text, QString::number(t.raw[5])) << "Hs takes the HS score";
    EXPECT_EQ(rows[1][5].text, QString::number(t.raw[3])) << "Hy takes the HY score";
    EXPECT_EQ(rows[3][3].text, QString::number(ReportView().t_cn[5]));
    EXPECT_EQ(rows[3][5].text, QString::number(ReportView().t_cn[3]));
  }
}

TEST(PrintReport, AnalysisPrintsInLinesOfForty) {
  struct Case {
    int length;
    QList<int> lines;
  };
  for (const Case& c : {Case{95, {40, 40, 15}}, Case{80, {40, 40}}, Case{39, {39}}, Case{0, {}}}) {
    QTemporaryDir dir;
    fillReport(analysisOf(c.length));
    const QList<PdfWord> words = pdfWords(printToPdf(dir));
    const int heading = indexOf(words, QStringLiteral("3、测试报告"), 0);
    ASSERT_GE(heading, 0);
    QList<int> lines;
    QString joined;
    double lastY = words[heading].yMax;
    for (int i = heading + 1; i < words.size(); ++i) {
      lines << int(words[i].text.size());
      joined += words[i].text;
      EXPECT_GT(words[i].yMin, lastY - 0.1) << "each line below the one before";
      EXPECT_NEAR(words[i].xMin, 15, 0.3) << "each line at the left margin";
      lastY = words[i].yMax;
    }
    EXPECT_EQ(lines, c.lines) << c.length;
    EXPECT_EQ(joined, analysisOf(c.length));
  }
}

TEST(PrintReport, InvalidProtocolMessagePrintsAsTheAnalysis) {
  QTemporaryDir dir;
  fillReport(QStringLiteral(" 本次测试无效度，建议重测。"));
  const QList<PdfWord> words = pdfWords(printToPdf(dir));
  ASSERT_FALSE(words.isEmpty());
  EXPECT_EQ(words.last().text, QStringLiteral("本次测试无效度，建议重测。"));
}

TEST(PrintReport, PartsOfThePageDoNotOverlap) {
  QTemporaryDir dir;
  fillReport(analysisOf(200));
  PrintWriter w;
  PrintReport(w, false);
  ASSERT_EQ(w.document().pageCount(), 1);
  const PrintPage& page = w.document().pages().first();
  QRectF table, picture, analysis;
  QRectF heading2, heading3;
  for (const PrintItem& item : page.items) {
    if (item.kind == PrintItem::Kind::Cell) table |= item.rect;
    if (item.kind == PrintItem::Kind::Picture) picture = item.rect;
    if (item.text == QStringLiteral("2、人格剖面图：")) heading2 = item.rect;
    if (item.text == QStringLiteral("3、测试报告")) heading3 = item.rect;
    if (item.kind == PrintItem::Kind::Text && item.text.startsWith(QStringLiteral("甲乙"))) analysis |= item.rect;
  }
  ASSERT_FALSE(picture.isNull());
  EXPECT_NEAR(picture.width(), 537 / 3780.0 * 1000, 0.01) << "the picture at its own size";
  EXPECT_LE(table.bottom(), heading2.top());
  EXPECT_LE(heading2.bottom(), picture.top());
  EXPECT_LE(picture.bottom(), heading3.top());
  EXPECT_LE(heading3.bottom(), analysis.top());
  EXPECT_LE(analysis.bottom(), w.document().paperSize().height() - w.document().marginBottom());
  for (const PrintItem& a : page.items)
    for (const PrintItem& b : page.items) {
      if (&a == &b || a.kind == PrintItem::Kind::Cell || b.kind == PrintItem::Kind::Cell) continue;
      EXPECT_FALSE(a.rect.intersects(b.rect)) << a.text.toStdString() << " / " << b.text.toStdString();
    }

  // The same order in the PDF's own positions.
  const QList<PdfWord> words = pdfWords(printToPdf(dir));
  const PdfWord lastCell = words[indexOf(words, QString::number(ReportView().t_cn[12]), 0)];
  const PdfWord h2 = findWord(words, QStringLiteral("2、人格剖面图："));
  const PdfWord h3 = findWord(words, QStringLiteral("3、测试报告"));
  const PdfWord first = findWord(words, analysisOf(40));
  EXPECT_LT(lastCell.yMax, h2.yMin);
  EXPECT_LT(h2.yMax, picture.top() + 0.01);
  EXPECT_GT(h3.yMin, picture.bottom() - 0.01);
  EXPECT_LT(h3.yMax, first.yMin);
}

TEST(PrintReport, ChartPrintsAtItsOwnSizeAtPrintResolution) {
  QTemporaryDir dir;
  fillReport();
  ReportViewRecord& v = ReportView();
  v.t_cn = {50, 60, 55, 45, 70, 65, 40, 58, 62, 48, 75, 52, 44};
  v.chart = makeChartCanvas();
  const ChartFrame frame = DrawProfileChart(v.chart, v);
  PrintWriter w;
  PrintReport(w, false);
  QImage printed;
  QRectF at;
  for (const PrintItem& item : w.document().pages().first().items)
    if (item.kind == PrintItem::Kind::Picture) {
      printed = item.picture;
      at = item.rect;
    }
  ASSERT_FALSE(printed.isNull());
  EXPECT_NEAR(at.width(), 537 / 3780.0 * 1000, 0.01);
  EXPECT_NEAR(at.height(), 289 / 3780.0 * 1000, 0.01);
  EXPECT_EQ(printed.width(), 3 * v.chart.width());
  EXPECT_EQ(printed.height(), 3 * v.chart.height());

  // The same drawing: every profile point lies on the line in both pictures.
  auto darkNear = [](const QImage& image, QPointF px) {
    const QPoint c = px.toPoint();
    const int r = qCeil(image.devicePixelRatio());
    for (int y = c.y() - r; y <= c.y() + r; ++y)
      for (int x = c.x() - r; x <= c.x() + r; ++x)
        if (image.rect().contains(x, y) && qGray(image.pixel(x, y)) < 128) return true;
    return false;
  };
  for (int position = 1; position <= 13; ++position) {
    const int view = PrintedPosition(position);
    const QPointF twipsAt = ChartPoint(frame, position, v.t_cn[view - 1]);
    const QPointF px(twipsAt.x() / 15, twipsAt.y() / 15);
    EXPECT_TRUE(darkNear(v.chart, px)) << position;
    EXPECT_TRUE(darkNear(printed, px * 3)) << position;
  }
  const QString pdf = dir.filePath(QStringLiteral("chart.pdf"));
  QString error;
  ASSERT_TRUE(w.savePdf(pdf, &error)) << error.toStdString();
  EXPECT_TRUE(QString::fromUtf8(runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}))
                  .contains(QRegularExpression(QStringLiteral("\\b288\\s+288\\b"))));
}

// A note of section 4 too long for one line goes on in the next line, at the notes' own pitch: no
// empty line after its first part.
TEST(PrintReport, AWrappedNoteLeavesNoEmptyLine) {
  QTemporaryDir dir;
  fillReport();
  ReportViewRecord& v = ReportView();
  v.hasK = true;
  v.kText = QStringLiteral("K校正（原始分/美国T/中国T）：") + QStringLiteral("Hs 25/85/81，").repeated(9) +
            QStringLiteral("常模按未校正分制定。");
  v.fkText = QStringLiteral("F−K 指数：+7");
  v.omittedText = QStringLiteral("未答题目（共 0 题）：无");
  const QList<PdfWord> words = pdfWords(printToPdf(dir, QStringLiteral("notes.pdf")));
  const int heading = indexOf(words, QStringLiteral("4、补充指标"), 0);
  ASSERT_GE(heading, 0);
  QList<double> lines;  // the tops of the lines after the heading
  for (int i = heading + 1; i < words.size(); ++i)
    if (lines.isEmpty() || words[i].yMin - lines.last() > 0.5) lines << words[i].yMin;
  ASSERT_EQ(lines.size(), 4);  // the K line in two parts, F−K, the omitted items
  EXPECT_NEAR(lines[1] - lines[0], lines[3] - lines[2], 0.3);
  EXPECT_NEAR(lines[2] - lines[1], lines[3] - lines[2], 0.3);
}

TEST(PrintReport, LongAnalysisContinuesOnASecondPage) {
  QTemporaryDir dir;
  fillReport(analysisOf(40 * 30));
  const QString pdf = printToPdf(dir);
  EXPECT_EQ(pdfPageCount(pdf), 2);
  QString joined;
  for (const PdfWord& w : pdfWords(pdf))
    if (w.text.startsWith(QStringLiteral("甲")) || w.text.startsWith(QStringLiteral("乙"))) {
      EXPECT_LT(w.yMax, 297 - 15 + 0.3);
      joined += w.text;
    }
  EXPECT_EQ(joined, analysisOf(40 * 30));
}

TEST(PrintPreview, KeepsItsReportWhileTheNextIsBuiltAndTakesTheNextOnItsPrint) {
  QTemporaryDir dir;
  ScriptedDialogs dialogs;
  const QString printed = dir.filePath(QStringLiteral("printed.pdf"));
  PrinterStandIn printerTo(printed);
  auto shown = [](const frmmmpi5* w) {
    QStringList out;
    for (const PrintItem& item : w->CurtPrinter1->document().pages().first().items) out << item.text;
    return out;
  };
  fillReport();
  openPrintPreview();
  frmmmpi5* w = WindowRegistry::find<frmmmpi5>();
  ASSERT_TRUE(w);

  // Another record's report window builds its report while the preview stays open.
  CurrentTest().name = QStringLiteral("王五");
  ReportView().raw[1] = 77;
  clickAction(w->CurtPrinter1, "refreshAction");
  EXPECT_TRUE(shown(w).contains(QStringLiteral("        姓名:李四")));
  EXPECT_FALSE(shown(w).contains(QStringLiteral("77")));
  clickAction(w->CurtPrinter1, "printAction");
  const QString page = pdfText(printed);
  EXPECT_TRUE(page.contains(QStringLiteral("姓名:李四")));
  EXPECT_FALSE(page.contains(QStringLiteral("王五")));

  // That report's own "打 印" shows it in the open preview.
  openPrintPreview();
  EXPECT_EQ(WindowRegistry::find<frmmmpi5>(), w);
  EXPECT_TRUE(shown(w).contains(QStringLiteral("        姓名:王五")));
  EXPECT_TRUE(shown(w).contains(QStringLiteral("77")));
  closeAll();
}

TEST(PrintPreview, OpensMaximisedRendersAndAnswersItsToolbar) {
  QTemporaryDir dir;
  ScriptedDialogs dialogs;
  const QString printed = dir.filePath(QStringLiteral("printed.pdf"));
  PrinterStandIn printerTo(printed);
  fillReport();
  openPrintPreview();
  processEvents();
  frmmmpi5* w = WindowRegistry::find<frmmmpi5>();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->windowTitle(), QStringLiteral("明尼苏达多相人格测定（MMPI）报告打印（1）"));
  EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
  EXPECT_EQ(w->CurtPrinter1->geometry(), w->rect());
  EXPECT_EQ(ReportTitle(), QStringLiteral("明尼苏达多相人格测试报告"));
  ASSERT_EQ(w->CurtPrinter1->document().pageCount(), 1);
  w->resize(700, 500);
  processEvents();
  EXPECT_EQ(w->CurtPrinter1->geometry(), w->rect());

  QString error;
  const QString first = dir.filePath(QStringLiteral("first.pdf"));
  ASSERT_TRUE(w->CurtPrinter1->savePdf(first, &error));
  // The report window has gone meanwhile; nothing it left changes what the preview prints.
  CurrentTest().name = QStringLiteral("别人");
  fillReport();
  clickAction(w->CurtPrinter1, "refreshAction");
  const QString again = dir.filePath(QStringLiteral("again.pdf"));
  ASSERT_TRUE(w->CurtPrinter1->savePdf(again, &error));
  clickAction(w->CurtPrinter1, "printAction");
  EXPECT_TRUE(dialogs.calls.isEmpty());
  EXPECT_EQ(placed(pdfWords(first)), placed(pdfWords(again)));
  EXPECT_EQ(placed(pdfWords(first)), placed(pdfWords(printed)));
  // The same picture, pixel for pixel.
  ASSERT_TRUE(pdfToPng(first, dir.filePath(QStringLiteral("first"))));
  ASSERT_TRUE(pdfToPng(printed, dir.filePath(QStringLiteral("printed"))));
  EXPECT_EQ(QImage(dir.filePath(QStringLiteral("first.png"))), QImage(dir.filePath(QStringLiteral("printed.png"))));
  EXPECT_EQ(WindowRegistry::find<frmmmpi5>(), w) << "printing does not close the preview";

  openPrintPreview();
  EXPECT_EQ(WindowRegistry::find<frmmmpi5>(), w) << "at most one preview";
  clickAction(w->CurtPrinter1, "closeAction");
  processEvents();
  EXPECT_EQ(WindowRegistry::find<frmmmpi5>(), nullptr);
  closeAll();
}

TEST(PrintPreview, RefusesToCloseWhileBusy) {
  ScriptedDialogs dialogs;
  fillReport();
  openPrintPreview();
  frmmmpi5* w = WindowRegistry::find<frmmmpi5>();
  ASSERT_TRUE(w);
  w->CurtPrinter1->StartDoc(0);
  ASSERT_TRUE(w->CurtPrinter1->Busy());
  EXPECT_FALSE(w->close());
  ASSERT_EQ(dialogs.calls.size(), 1);
  EXPECT_EQ(dialogs.calls[0].text, QStringLiteral("打印控件忙，稍后重试。"));
  EXPECT_EQ(dialogs.calls[0].icon, Dialogs::Icon::Information);
  EXPECT_FALSE(w->CurtPrinter1->Busy()) << "asked to stop";
  EXPECT_EQ(WindowRegistry::find<frmmmpi5>(), w);
  EXPECT_TRUE(w->close());
  processEvents();
  EXPECT_EQ(WindowRegistry::find<frmmmpi5>(), nullptr);
  closeAll();
}

TEST(PrintPreview, WithoutAPrinterOffersAPdfAndStaysBusyMeanwhile) {
  QTemporaryDir dir;
  ScriptedDialogs dialogs;
  const PrinterStandIn noPrinter = PrinterStandIn::noPrinter();
  fillReport();
  openPrintPreview();
  frmmmpi5* w = WindowRegistry::find<frmmmpi5>();
  ASSERT_TRUE(w);

  // Closing while the offer is on screen is refused and gives the job up.
  dialogs.confirmAnswers = {true};
  dialogs.fileAnswers = {dir.filePath(QStringLiteral("never.pdf"))};
  bool refused = false;
  dialogs.onCall = [&](const Dialogs::Recorder::Call& call) {
    if (call.kind == QStringLiteral("confirm")) refused = !w->close();
  };
  clickAction(w->CurtPrinter1, "printAction");
  EXPECT_TRUE(refused);
  EXPECT_EQ(dialogs.messages(), QStringList{QStringLiteral("打印控件忙，稍后重试。")});
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("never.pdf"))));

  dialogs.onCall = {};
  dialogs.clear();
  const QString path = dir.filePath(QStringLiteral("report.pdf"));
  dialogs.confirmAnswers = {true};
  dialogs.fileAnswers = {path};
  clickAction(w->CurtPrinter1, "printAction");
  ASSERT_GE(dialogs.calls.size(), 2);
  EXPECT_EQ(dialogs.calls[0].text, QStringLiteral("没有找到可用的打印机。是否将文档另存为PDF文件？"));
  EXPECT_EQ(dialogs.calls[1].kind, QStringLiteral("saveFile"));
  ASSERT_TRUE(QFile::exists(path));
  EXPECT_EQ(pdfPageCount(path), 1);
  EXPECT_TRUE(pdfText(path).contains(QStringLiteral("明尼苏达多相人格测试报告")));
  EXPECT_EQ(WindowRegistry::find<frmmmpi5>(), w);
  closeAll();
}

TEST(PrintReport, ClinicalLinesFollowTheAnalysisAndTheKRowTheTable) {
  QTemporaryDir dir;
  TestDataFolder folder;
  CurrentTestRecord& t = fillCurrentTest(QStringLiteral("男"), {3, 12, 14, 25, 30, 12, 22, 30, 33, 14, 20, 30, 22, 35});
  t.answers = QByteArray(399, '2');
  for (int item : {3, 17, 250}) t.answers[item - 1] = '0';
  Report::BuildReport(t);
  ReportTitle() = QStringLiteral("明尼苏达多相人格测试报告");
  const QString pdf = printToPdf(dir, QStringLiteral("clinical.pdf"));
  EXPECT_EQ(pdfPageCount(pdf), 1);
  const QList<PdfWord> words = pdfWords(pdf);
  // The K row: corrected raw scores under Hs, Pd, Pt, Sc and Ma, in the printed (chart) order.
  const int at = indexOf(words, QStringLiteral("K校正"), 0);
  ASSERT_GE(at, 0);
  QStringList row;
  for (int i = at + 1; i < words.size() && qAbs(words[i].yMin - words[at].yMin) < 0.5; ++i) row << words[i].text;
  EXPECT_EQ(row, (QStringList{QStringLiteral("19"), QStringLiteral("28"), QStringLiteral("34"), QStringLiteral("44"),
                              QStringLiteral("25")}));
  const QList<QList<PdfWord>> rows = tableRows(words);
  ASSERT_EQ(rows.size(), 4);
  const PdfWord hs = rows[0][3];
  const PdfWord hsK = words[at + 1];
  EXPECT_NEAR((hs.xMin + hs.xMax) / 2, (hsK.xMin + hsK.xMax) / 2, 0.3) << "19 stands under Hs";
  EXPECT_LT(rows[3][0].yMax, words[at].yMin) << "below the Part's four rows";

  const QString text = pdfText(pdf).remove(QLatin1Char('\n')).remove(QLatin1Char(' '));
  const int analysis = text.indexOf(QStringLiteral("3、测试报告"));
  const int notes = text.indexOf(QStringLiteral("4、补充指标"));
  EXPECT_GT(notes, analysis);
  EXPECT_GT(text.indexOf(QStringLiteral("F−K指数：-2（在通常范围内")), notes);
  EXPECT_GT(text.indexOf(QStringLiteral("未答题目（共3题）：3、17、250")), notes);
  EXPECT_GT(text.indexOf(QStringLiteral("K校正（原始分/美国T/中国T）：Hs19/")), notes);
}

TEST(PrintReport, LocalRowOnlyWithAChosenSetAndTheReasonWhenItHasNone) {
  QTemporaryDir dir;
  TestDataFolder folder;
  saveLocalSet(QStringLiteral("本校"), false, true);  // women only
  struct Case {
    const char* what;
    QString chosen, sex;
    bool numbers;
    QString note;  // among the supplementary lines
  } cases[] = {
      {"no set chosen", QString(), QStringLiteral("女"), false, QString()},
      {"a woman on a set of women", QStringLiteral("本校"), QStringLiteral("女"), true, QStringLiteral("“本校”")},
      {"a man on a set of women", QStringLiteral("本校"), QStringLiteral("男"), false,
       QStringLiteral("没有男性的常模")},
      {"a deleted set", QStringLiteral("旧校"), QStringLiteral("女"), false, QStringLiteral("“旧校”已不存在")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChosenLocalSet chosen(c.chosen);
    Report::BuildReport(fillCurrentTest(c.sex));
    ReportTitle() = QStringLiteral("明尼苏达多相人格测试报告");
    // The supplementary lines may go on to a second page; the table is on the first.
    const QString pdf = printToPdf(dir, QStringLiteral("local.pdf"));
    const QList<PdfWord> words = pdfWords(pdf);
    const QList<QList<PdfWord>> rows = tableRows(words);
    ASSERT_EQ(rows.size(), 4);
    const int at = indexOf(words, QStringLiteral("本地T分"), 0);
    if (c.chosen.isEmpty()) {
      EXPECT_LT(at, 0);
      continue;
    }
    ASSERT_GE(at, 0);
    EXPECT_LT(words[indexOf(words, QStringLiteral("K校正"), 0)].yMax, words[at].yMin) << "below the K row";
    QList<PdfWord> row;
    for (int i = at + 1; i < words.size() && qAbs(words[i].yMin - words[at].yMin) < 0.5; ++i) row << words[i];
    if (c.numbers) {
      // Mean 10, deviation 5: T = 2 × raw + 30, each under its scale in the printed order.
      ASSERT_EQ(row.size(), 13);
      for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(row[i].text, QString::number(2 * rows[1][i].text.toInt() + 30)) << i;
        EXPECT_NEAR((row[i].xMin + row[i].xMax) / 2, (rows[1][i].xMin + rows[1][i].xMax) / 2, 0.3) << i;
      }
    } else {
      EXPECT_TRUE(row.isEmpty()) << row.first().text.toStdString();
    }
    const QString text = pdfText(pdf).remove(QLatin1Char('\n')).remove(QLatin1Char(' '));
    EXPECT_GT(text.indexOf(c.note), text.indexOf(QStringLiteral("4、补充指标"))) << text.toStdString();
  }
}
