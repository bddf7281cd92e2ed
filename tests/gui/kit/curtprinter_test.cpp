// The print component: layout of its operations read back from the PDF, its toolbar, the printer paths.
#include "gui/kit/CurtPrinter.h"
#include "support/PdfProbe.h"
#include "support/PrinterStandIn.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

namespace {
QString zh(int i) { return QStringLiteral("第%1行文字").arg(i, 3, 10, QLatin1Char('0')); }

QList<PdfWord> wordsOf(const PrintWriter& w, const QTemporaryDir& dir, const QString& name = QStringLiteral("d.pdf")) {
  const QString path = dir.filePath(name);
  QString error;
  EXPECT_TRUE(w.savePdf(path, &error)) << error.toStdString();
  return pdfWords(path);
}

// A host that writes a short two-line document when the component asks for it.
void writeSample(PrintWriter& w, int toPrinter) {
  w.StartDoc(toPrinter);
  w.StartPage();
  w.PrintTitle(QStringLiteral("样张标题"), 22);
  w.NewLine(0, 0, 8);
  w.setFontSize(12);
  w.PrintText(QStringLiteral("样张正文"));
  w.EndDoc();
}
}  // namespace

TEST(PrintWriter, LinesPastTheBottomContinueOnANewPageInOrder) {
  QTemporaryDir dir;
  PrintWriter w;
  w.StartDoc(0);
  w.StartPage();
  w.setFontSize(12);
  for (int i = 0; i < 60; ++i) {
    w.PrintText(zh(i));
    w.NewLine(0, 0, 8);
  }
  w.EndDoc();
  EXPECT_EQ(w.document().pageCount(), 2);
  const QList<PdfWord> words = wordsOf(w, dir);
  ASSERT_EQ(words.size(), 60);
  double lastY = -1;
  int lastPage = 1;
  for (int i = 0; i < 60; ++i) {
    EXPECT_EQ(words[i].text, zh(i));
    if (words[i].page != lastPage) {
      EXPECT_LT(words[i].yMin, 20) << "a continued page starts at its top margin";
      lastPage = words[i].page;
    } else {
      EXPECT_GT(words[i].yMin, lastY);
    }
    EXPECT_LT(words[i].yMax, 297 - 15 + 0.5) << "nothing below the bottom margin";
    lastY = words[i].yMin;
  }
  EXPECT_EQ(lastPage, 2);
}

TEST(PrintWriter, TextPastTheRightMarginWrapsAndSecondColumnFollowsTheFirst) {
  QTemporaryDir dir;
  PrintWriter w;
  w.StartDoc(0);
  w.setFontSize(12);
  w.PrintText(QStringLiteral("左栏"));
  const double end = w.CurrentX();
  EXPECT_NEAR(end, w.TextWidth(QStringLiteral("左栏")), 1e-9);
  w.setCurrentX(w.CurrentX() + 100);
  w.PrintText(QStringLiteral("右栏"));
  w.NewLine(0, 0, 8);
  w.PrintText(QString(100, QChar(0x4E2D)));  // 100 × "中" at 12 points is wider than two lines
  w.EndDoc();
  const QList<PdfWord> words = wordsOf(w, dir);
  ASSERT_EQ(words.size(), 5);
  EXPECT_NEAR(words[1].xMin - words[0].xMax, 100, 0.5);
  EXPECT_NEAR(words[0].yMin, words[1].yMin, 0.1);
  QString joined;
  for (int i = 2; i < 5; ++i) {
    joined += words[i].text;
    EXPECT_NEAR(words[i].xMin, 15, 0.5);
    EXPECT_LT(words[i].xMax, 210 - 15 + 0.5);
    EXPECT_GT(words[i].yMin, words[i - 1].yMax - 0.1);
  }
  EXPECT_EQ(joined, QString(100, QChar(0x4E2D)));
}

TEST(PrintWriter, TextThatWouldRunPastTheRightMarginMovesLeftOnItsLine) {
  QTemporaryDir dir;
  PrintWriter w;
  w.StartDoc(0);
  w.setFontSize(12);
  w.PrintText(QStringLiteral("甲"));
  w.setCurrentX(170);
  w.PrintText(QStringLiteral("一二三四五"));  // 21 mm from x = 170 would end 11 mm past the margin
  EXPECT_NEAR(w.CurrentX(), 180, 1e-6);
  w.NewLine(0, 0, 8);
  w.PrintText(QString(40, QChar(0x4E59)));  // 169 mm: fits the body from its start
  w.PrintText(QStringLiteral("丙丁戊"));    // room for two characters beside it; the third goes on
  w.EndDoc();
  const QList<PdfWord> words = wordsOf(w, dir);
  ASSERT_EQ(words.size(), 4);
  EXPECT_EQ(words[1].text, QStringLiteral("一二三四五"));
  EXPECT_NEAR(words[1].yMin, words[0].yMin, 0.1);
  EXPECT_NEAR(words[1].xMax, 195, 0.3);
  EXPECT_TRUE(words[2].text.endsWith(QStringLiteral("乙丙丁")));
  EXPECT_EQ(words[3].text, QStringLiteral("戊"));
  EXPECT_NEAR(words[3].xMin, 15, 0.3);
  EXPECT_GT(words[3].yMin, words[2].yMax - 0.1);
}

TEST(PrintWriter, OutputAfterAPictureStartsBelowIt) {
  QTemporaryDir dir;
  QImage picture(378, 189, QImage::Format_RGB32);  // 100 × 50 mm at 96 dpi
  picture.setDotsPerMeterX(3780);
  picture.setDotsPerMeterY(3780);
  picture.fill(Qt::black);
  PrintWriter w;
  w.StartDoc(0);
  w.setFontSize(16);
  w.PrintText(QStringLiteral("图前"));
  w.NewLine(0, 0, 8);
  const double top = w.CurrentY();
  w.PrintPicture(picture);
  EXPECT_EQ(w.CurrentY(), top);
  for (int i = 0; i < 3; ++i) w.NewLine(0, 0, 8);
  w.PrintText(QStringLiteral("图后"));
  w.EndDoc();
  const PrintPage& page = w.document().pages().first();
  ASSERT_EQ(page.items.size(), 3);
  EXPECT_NEAR(page.items[1].rect.width(), 100, 0.01);
  EXPECT_NEAR(page.items[1].rect.height(), 50, 0.01);
  const QList<PdfWord> words = wordsOf(w, dir);
  ASSERT_EQ(words.size(), 2);
  EXPECT_GE(words[1].yMin, 15 + top + 50);
}

TEST(PrintWriter, GridWithTitleFromTheCurrentPositionAndHeadingsRepeatedOnANewPage) {
  QTemporaryDir dir;
  PrintGridData grid;
  grid.cells << QStringList{QStringLiteral("美国T分"), QStringLiteral("平均数"), QStringLiteral("标准差")};
  for (int r = 1; r < 40; ++r) grid.cells << QStringList{QStringLiteral("R%1").arg(r), QString::number(r * 1.5)};
  grid.columnWidths = {PrintGridData::pixelsToMm(80), 0, 10};
  PrintWriter w;
  w.StartDoc(0);
  w.NewLine(5);
  w.NewLine(5);
  w.setCurrentX(40);
  w.setCurrentY(100);
  w.PrintGrid(grid, QStringLiteral("MMPI统计报告"), 14, 2, 30, true);
  w.EndDoc();
  ASSERT_EQ(w.document().pageCount(), 2);
  const QList<PdfWord> words = wordsOf(w, dir);
  const PdfWord title = findWord(words, QStringLiteral("MMPI统计报告"));
  const PdfWord corner = findWord(words, QStringLiteral("美国T分"));
  EXPECT_NEAR(title.yMin, 15 + 100, 1.5);
  EXPECT_GT(corner.yMin, title.yMax);
  EXPECT_GT(corner.xMin, 15 + 40);
  // Title centred over the table: three columns of at least 30 mm from x = 40.
  EXPECT_NEAR((title.xMin + title.xMax) / 2, 15 + 40 + 45, 1.0);
  double lastY = corner.yMin;
  int page2Heading = 0;
  for (int r = 1; r < 40; ++r) {
    const PdfWord label = findWord(words, QStringLiteral("R%1").arg(r));
    ASSERT_GT(label.page, 0) << r;
    if (label.page == 1) {
      EXPECT_GT(label.yMin, lastY);
      lastY = label.yMin;
    }
    EXPECT_NEAR(label.xMin + label.xMax, corner.xMin + corner.xMax, 1.0) << "centred in column 1";
  }
  for (const PdfWord& word : words)
    if (word.page == 2 && word.text == QStringLiteral("美国T分")) page2Heading = qRound(word.yMin);
  EXPECT_GT(page2Heading, 0);
  EXPECT_LT(page2Heading, 20);
  // After the grid the position is at the left margin below the table.
  EXPECT_EQ(w.CurrentX(), 0);
}

TEST(PrintWriter, StopDocAbandonsTheDocumentInProgress) {
  PrintWriter w;
  writeSample(w, 0);
  ASSERT_EQ(w.document().pages().first().items.size(), 2);
  EXPECT_FALSE(w.Busy());
  w.StartDoc(0);
  EXPECT_TRUE(w.Busy());
  w.PrintText(QStringLiteral("半途"));
  w.StopDoc();
  EXPECT_FALSE(w.Busy());
  w.EndDoc();
  EXPECT_EQ(w.document().pages().first().items.size(), 2) << "the finished document stays";
}

TEST(PrintDocument, PictureShownSmallKeepsItsThinLines) {
  // A one-pixel sloping line in a picture of print resolution, painted at an eighth of its pixels as the
  // preview does at a small zoom: it must stay one unbroken grey line, not dots or nothing.
  QImage picture(1200, 96, QImage::Format_RGB32);
  picture.fill(Qt::white);
  for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, x * picture.height() / picture.width(), qRgb(0, 0, 0));
  picture.setDotsPerMeterX(3780 * 4);
  picture.setDotsPerMeterY(3780 * 4);
  PrintWriter w;
  w.StartDoc(0);
  w.PrintPicture(picture);
  w.EndDoc();
  const QSizeF mm = PrintDocument::pictureSize(picture);
  QImage shown(150, 12, QImage::Format_RGB32);
  shown.fill(Qt::white);
  {
    QPainter p(&shown);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double perMm = 150 / mm.width();
    const PrintDocument& doc = w.document();
    p.scale(perMm / 100, perMm / 100);
    p.translate(-doc.marginLeft() * 100, -doc.marginTop() * 100);
    doc.paintPage(p, 0);
  }
  for (int x = 0; x < shown.width(); ++x) {
    int darkest = 255;
    for (int y = 0; y < shown.height(); ++y) darkest = std::min(darkest, qGray(shown.pixel(x, y)));
    EXPECT_LT(darkest, 245) << "column " << x;
  }
  if (!qEnvironmentVariableIsEmpty("MMPI_KEEP_PNG")) shown.save(qEnvironmentVariable("MMPI_KEEP_PNG"));
}

TEST(CurtPrinter, ToolbarEventsPagesAndZoom) {
  CurtPrinter printer;
  printer.resize(900, 700);
  printer.show();
  QSignalSpy render(&printer, &CurtPrinter::RenderPreview);
  QSignalSpy print(&printer, &CurtPrinter::PrintNow);
  QSignalSpy close(&printer, &CurtPrinter::ClosePreview);
  clickAction(printer, "refreshAction");
  clickAction(printer, "printAction");
  clickAction(printer, "closeAction");
  EXPECT_EQ(render.count(), 1);
  EXPECT_EQ(print.count(), 1);
  EXPECT_EQ(close.count(), 1);
  // The keyboard: F5 renders again, Ctrl+P prints, Esc closes.
  QApplication::setActiveWindow(&printer);
  printer.previewArea()->setFocus();
  QTest::keyClick(printer.previewArea(), Qt::Key_F5);
  QTest::keyClick(printer.previewArea(), Qt::Key_P, Qt::ControlModifier);
  QTest::keyClick(printer.previewArea(), Qt::Key_Escape);
  EXPECT_EQ(render.count(), 2);
  EXPECT_EQ(print.count(), 2);
  EXPECT_EQ(close.count(), 2);

  printer.StartDoc(0);
  printer.StartPage();
  printer.PrintText(QStringLiteral("一"));
  printer.StartPage();
  printer.PrintText(QStringLiteral("二"));
  printer.EndDoc();
  auto* label = printer.findChild<QLabel*>(QStringLiteral("pageLabel"));
  EXPECT_EQ(label->text(), QStringLiteral("第 1 页 / 共 2 页"));
  clickAction(printer, "nextAction");
  EXPECT_EQ(printer.currentPage(), 1);
  EXPECT_EQ(label->text(), QStringLiteral("第 2 页 / 共 2 页"));
  clickAction(printer, "previousAction");
  EXPECT_EQ(printer.currentPage(), 0);

  // At 0 the whole page fits the preview area, whatever size the component gets.
  for (QSize size : {QSize(900, 700), QSize(1200, 1000), QSize(500, 400)}) {
    printer.resize(size);
    processEvents();
    auto* area = printer.findChild<QScrollArea*>(QStringLiteral("previewArea"));
    const QSize sheet = printer.previewArea()->size();
    EXPECT_LE(sheet.height(), area->viewport()->height()) << size.width();
    EXPECT_GE(sheet.height(), area->viewport()->height() - 4) << size.width();
    EXPECT_FALSE(area->verticalScrollBar()->isVisible());
  }
  printer.setDisplayValue(100);
  const int width = printer.previewArea()->width();
  clickAction(printer, "zoomInAction");
  EXPECT_EQ(printer.DisplayValue(), 125);
  EXPECT_GT(printer.previewArea()->width(), width);
  clickAction(printer, "zoomOutAction");
  clickAction(printer, "zoomOutAction");
  EXPECT_EQ(printer.DisplayValue(), 80);
}

TEST(CurtPrinter, PageTextsAskedAtEndDocAppearInTheMargins) {
  QTemporaryDir dir;
  CurtPrinter printer;
  QObject::connect(&printer, &CurtPrinter::TwoPageTexts, [](QString& a, QString& b) {
    a = QStringLiteral("页眉左");
    b = QStringLiteral("页眉右");
  });
  QObject::connect(&printer, &CurtPrinter::ThreePageTexts, [](QString& a, QString& b, QString& c) {
    a = QStringLiteral("www.example.cn");
    b = QStringLiteral("示 例 出 品");
    c = QStringLiteral("mail@example.cn");
  });
  printer.StyleA().font.setItalic(true);
  printer.StyleA().color = QColor(0, 0, 255);
  writeSample(printer, 0);
  const QList<PdfWord> words = wordsOf(printer, dir);
  const PdfWord left = findWord(words, QStringLiteral("页眉左"));
  const PdfWord right = findWord(words, QStringLiteral("页眉右"));
  const PdfWord web = findWord(words, QStringLiteral("www.example.cn"));
  const PdfWord mail = findWord(words, QStringLiteral("mail@example.cn"));
  const PdfWord title = findWord(words, QStringLiteral("样张标题"));
  EXPECT_LT(left.yMax, 15);
  EXPECT_NEAR(left.yMin, right.yMin, 0.1);
  EXPECT_NEAR(right.xMax, 195, 0.5);
  EXPECT_GT(web.yMin, 297 - 15);
  EXPECT_NEAR(mail.xMax, 195, 0.5);
  EXPECT_GT(findWord(words, QStringLiteral("出")).xMin, web.xMax);
  EXPECT_GT(title.yMin, left.yMax);
}

TEST(CurtPrinter, WithoutAPrinterPrintOffersAPdf) {
  QTemporaryDir dir;
  const PrinterStandIn noPrinter = PrinterStandIn::noPrinter();
  ScriptedDialogs dialogs;
  CurtPrinter printer;
  QObject::connect(&printer, &CurtPrinter::PrintNow, [&] { writeSample(printer, 1); });
  writeSample(printer, 0);

  dialogs.confirmAnswers = {false};
  clickAction(printer, "printAction");
  ASSERT_EQ(dialogs.calls.size(), 1);
  EXPECT_EQ(dialogs.calls[0].kind, QStringLiteral("confirm"));
  EXPECT_EQ(dialogs.calls[0].text, QStringLiteral("没有找到可用的打印机。是否将文档另存为PDF文件？"));

  dialogs.clear();
  const QString path = dir.filePath(QStringLiteral("打印件"));
  dialogs.confirmAnswers = {true};
  dialogs.fileAnswers = {path};
  bool busyWhileAsked = false;
  dialogs.onCall = [&](const Dialogs::Recorder::Call&) { busyWhileAsked = busyWhileAsked || printer.Busy(); };
  clickAction(printer, "printAction");
  EXPECT_TRUE(busyWhileAsked);
  EXPECT_FALSE(printer.Busy());
  ASSERT_TRUE(QFile::exists(path + QStringLiteral(".pdf")));
  EXPECT_TRUE(pdfText(path + QStringLiteral(".pdf")).contains(QStringLiteral("样张正文")));
  EXPECT_EQ(dialogs.messages().last(),
            QStringLiteral("已另存为PDF文件：%1").arg(QDir::toNativeSeparators(path + QStringLiteral(".pdf"))));
}

TEST(CurtPrinter, PrinterAndSavedPdfGetThePreviewedPages) {
  QTemporaryDir dir;
  const QString printed = dir.filePath(QStringLiteral("printer.pdf"));
  PrinterStandIn printerTo(printed);
  ScriptedDialogs dialogs;
  CurtPrinter printer;
  QObject::connect(&printer, &CurtPrinter::PrintNow, [&] { writeSample(printer, 1); });
  writeSample(printer, 0);
  clickAction(printer, "printAction");
  EXPECT_TRUE(dialogs.calls.isEmpty());

  const QString saved = dir.filePath(QStringLiteral("saved.pdf"));
  dialogs.fileAnswers = {saved};
  clickAction(printer, "pdfAction");
  auto place = [](const QList<PdfWord>& ws) {
    QStringList out;
    for (const PdfWord& w : ws)
      out << QStringLiteral("%1 %2 %3").arg(w.text).arg(w.xMin, 0, 'f', 1).arg(w.yMin, 0, 'f', 1);
    return out;
  };
  const QStringList fromPrinter = place(pdfWords(printed));
  EXPECT_EQ(fromPrinter.size(), 2);
  EXPECT_EQ(fromPrinter, place(pdfWords(saved)));

  dialogs.clear();
  dialogs.fileAnswers = {dir.filePath(QStringLiteral("no/such/folder/x.pdf"))};
  clickAction(printer, "pdfAction");
  ASSERT_EQ(dialogs.messages().size(), 1);
  EXPECT_TRUE(dialogs.messages()[0].startsWith(QStringLiteral("保存PDF文件失败。")));
  EXPECT_EQ(dialogs.calls.last().icon, Dialogs::Icon::Warning);
}
