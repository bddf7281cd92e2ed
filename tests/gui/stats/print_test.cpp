// The statistics printout: its preview, its printout and its saved PDF read back with poppler.
#include "gui/kit/CurtPrinter.h"
#include "support/PdfProbe.h"
#include "support/PrinterStandIn.h"
#include "gui/kit/Layout.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/stats/Commands.h"
#include "gui/stats/Frmmmpi22.h"
#include "core/stats/PrintTexts.h"
#include "gui/stats/frmmmpi12.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

namespace {
// Records whose L score is l and every other score 5.
void addRecords(const QList<int>& ls) {
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  QSqlQuery q(db);
  ASSERT_TRUE(q.prepare(
      QStringLiteral("INSERT INTO \"user\" (\"性别\", L, F, K, HY, D, HS, Pd, \"mf-m\", \"mf-f\", Pa, Pt, Sc, Ma, Si) "
                     "VALUES ('男', ?, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5)")));
  for (int l : ls) {
    q.addBindValue(l);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
  }
}

QStringList texts(const QList<PdfWord>& words) {
  QStringList out;
  for (const PdfWord& w : words) out << w.text;
  return out;
}

const QStringList kLabels{QStringLiteral("L因子"),  QStringLiteral("F因子"),    QStringLiteral("K因子"),
                          QStringLiteral("HY因子"), QStringLiteral("D因子"),    QStringLiteral("HS因子"),
                          QStringLiteral("Pd因子"), QStringLiteral("mf-m因子"), QStringLiteral("mf-f因子"),
                          QStringLiteral("Pa因子"), QStringLiteral("Pt因子"),   QStringLiteral("Sc因子"),
                          QStringLiteral("Ma因子"), QStringLiteral("Si因子")};

struct StatsPrintout : ::testing::Test {
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  QTemporaryDir dir;
  QString pdf(Frmmmpi22* w, const char* name = "preview.pdf") {
    const QString path = dir.filePath(QLatin1String(name));
    QString error;
    EXPECT_TRUE(w->CurtPrinter1->savePdf(path, &error)) << error.toStdString();
    return path;
  }
  // The statistics window opened from the menu and its "打 印" pressed: the print window.
  Frmmmpi22* openPrintout() {
    openOverallStats();
    auto* stats = WindowRegistry::find<frmmmpi12>();
    EXPECT_TRUE(stats);
    if (!stats) return nullptr;
    QTest::mouseClick(stats->Command1, Qt::LeftButton);
    return WindowRegistry::find<Frmmmpi22>();
  }
  void TearDown() override {
    WindowRegistry::close<Frmmmpi22>();
    WindowRegistry::close<frmmmpi12>();
    processEvents();
  }
};
}  // namespace

TEST_F(StatsPrintout, PreviewAtOpeningHoldsTitleHeadingsLabelsValuesAndPageTexts) {
  addRecords({10, 11, 13});
  auto* w = openPrintout();
  ASSERT_TRUE(w);
  EXPECT_TRUE(WindowRegistry::find<frmmmpi12>());  // the statistics window stays open
  // A blank title bar: a title of nothing at all would make the window system show the program's name.
  EXPECT_TRUE(w->windowTitle().trimmed().isEmpty());
  EXPECT_FALSE(w->windowTitle().isEmpty());
  EXPECT_EQ(w->CurtPrinter1->DisplayValue(), 100);
  EXPECT_FALSE(w->CurtPrinter1->isHidden());
  EXPECT_TRUE(w->CurtPrinter1->StyleA().font.italic());
  EXPECT_TRUE(w->CurtPrinter1->StyleA().font.underline());
  EXPECT_EQ(w->CurtPrinter1->StyleA().color, QColor(0, 0, 255));
  EXPECT_EQ(w->CurtPrinter1->StyleB().rule, 0);
  EXPECT_EQ(w->CurtPrinter1->document().pageCount(), 1);

  const QList<PdfWord> words = pdfWords(pdf(w));
  const QStringList t = texts(words);
  const PdfWord title = findWord(words, QStringLiteral("MMPI统计报告"));
  const PdfWord corner = findWord(words, QStringLiteral("美国T分"));
  ASSERT_EQ(title.page, 1) << t.join(QLatin1Char('|')).toStdString();
  ASSERT_EQ(corner.page, 1);
  EXPECT_LT(title.yMax, corner.yMin);  // the title above the table
  EXPECT_GE(corner.xMin, 40);          // the table from the position set before it
  for (const char* heading : {"样本均数", "标准差"}) EXPECT_TRUE(t.contains(QString::fromUtf8(heading))) << heading;
  double lastY = corner.yMin;
  for (const QString& label : kLabels) {
    const PdfWord l = findWord(words, label);
    ASSERT_EQ(l.page, 1) << label.toStdString();
    EXPECT_GT(l.yMin, lastY) << label.toStdString();  // rows in factor order
    lastY = l.yMin;
  }
  EXPECT_TRUE(t.contains(QStringLiteral("11.33333")));
  EXPECT_TRUE(t.contains(QStringLiteral("1.527525")));
  EXPECT_EQ(t.count(QStringLiteral("5")), 13);
  for (const QString& page : {StatsPrint::webAddress(), StatsPrint::mailAddress()})
    EXPECT_TRUE(t.contains(page)) << page.toStdString();
  EXPECT_TRUE(pdfText(pdf(w)).contains(StatsPrint::creditLine()));
}

TEST_F(StatsPrintout, EveryRenderingReadsTheTableAsItStandsOrComputesItAfresh) {
  addRecords({3, 4});
  auto* w = openPrintout();
  auto* stats = WindowRegistry::find<frmmmpi12>();
  ASSERT_TRUE(w);
  EXPECT_TRUE(texts(pdfWords(pdf(w))).contains(QStringLiteral("0.7071068")));

  // The statistics window's table, not the records, is what prints while it is open.
  addRecords({5});
  stats->fg1->item(1, 1)->setText(QStringLiteral("9.999"));
  clickAction(w->CurtPrinter1, "refreshAction");
  QStringList t = texts(pdfWords(pdf(w)));
  EXPECT_TRUE(t.contains(QStringLiteral("9.999")));
  EXPECT_FALSE(t.contains(QStringLiteral("4")));

  // Closed: the next rendering computes the table from the records, without the window.
  stats->close();
  processEvents();
  ASSERT_FALSE(WindowRegistry::find<frmmmpi12>());
  clickAction(w->CurtPrinter1, "refreshAction");
  t = texts(pdfWords(pdf(w)));
  EXPECT_TRUE(t.contains(QStringLiteral("4")));  // L mean of 3, 4, 5
  EXPECT_TRUE(t.contains(QStringLiteral("1")));  // its deviation
  EXPECT_FALSE(t.contains(QStringLiteral("9.999")));
  EXPECT_FALSE(WindowRegistry::find<frmmmpi12>());
  EXPECT_TRUE(dialogs.messages().isEmpty());

  // The printout is the document the preview shows.
  const QString printed = dir.filePath(QStringLiteral("printer.pdf"));
  PrinterStandIn printerTo(printed);
  clickAction(w->CurtPrinter1, "printAction");
  EXPECT_EQ(texts(pdfWords(printed)), t);
}

TEST_F(StatsPrintout, NoRecordsPrintTitleHeadingsAndLabelsOnly) {
  auto* w = openPrintout();
  ASSERT_TRUE(w);
  QStringList expected{QStringLiteral("MMPI统计报告"), QStringLiteral("美国T分"), QStringLiteral("样本均数"),
                       QStringLiteral("标准差")};
  expected << kLabels << StatsPrint::webAddress() << StatsPrint::mailAddress();
  QStringList t = texts(pdfWords(pdf(w)));
  for (const QString& part : StatsPrint::creditLine().split(QLatin1Char(' '))) t.removeOne(part);
  t.sort();
  expected.sort();
  EXPECT_EQ(t, expected);
}

TEST_F(StatsPrintout, ClosingWhileBusyIsRefusedAfterStopping) {
  auto* w = openPrintout();
  ASSERT_TRUE(w);
  w->CurtPrinter1->StartDoc(0);
  ASSERT_TRUE(w->CurtPrinter1->Busy());
  clickAction(w->CurtPrinter1, "closeAction");
  processEvents();
  ASSERT_EQ(WindowRegistry::find<Frmmmpi22>(), w);
  EXPECT_EQ(dialogs.messages(), QStringList{QStringLiteral("打印控件忙，稍后重试。")});
  EXPECT_EQ(dialogs.calls.last().icon, Dialogs::Icon::Information);
  EXPECT_FALSE(w->CurtPrinter1->Busy());
  EXPECT_FALSE(w->CurtPrinter1->isHidden());

  clickAction(w->CurtPrinter1, "closeAction");
  processEvents();
  EXPECT_FALSE(WindowRegistry::find<Frmmmpi22>());
  EXPECT_TRUE(WindowRegistry::find<frmmmpi12>());
}

TEST_F(StatsPrintout, OpensWithTheTableInViewAtItsOwnSize) {
  addRecords({10, 11, 13});
  auto* w = openPrintout();
  ASSERT_TRUE(w);
  processEvents();
  EXPECT_EQ(w->size(), QSize(twips(4680), twips(4560)));
  // The page at 100 % is far larger than the window; the preview opens on the printed table, not on
  // the page's empty top.
  QRectF title;
  for (const PrintItem& item : w->CurtPrinter1->document().pages().first().items)
    if (item.text == QStringLiteral("MMPI统计报告")) title = item.rect;
  ASSERT_FALSE(title.isNull());
  const QWidget* sheet = w->CurtPrinter1->previewArea();
  const QWidget* viewport = sheet->parentWidget();
  const double perMm = w->CurtPrinter1->zoom() * sheet->logicalDpiX() / 25.4;
  const QPoint titleInView =
      sheet->mapTo(viewport, QPointF(12 + title.center().x() * perMm, 12 + title.top() * perMm).toPoint());
  EXPECT_TRUE(viewport->rect().contains(titleInView)) << titleInView.x() << "," << titleInView.y();

  // A later rendering keeps where the user has scrolled to.
  auto* bar = w->CurtPrinter1->findChild<QScrollArea*>()->verticalScrollBar();
  bar->setValue(0);
  clickAction(w->CurtPrinter1, "refreshAction");
  processEvents();
  EXPECT_EQ(bar->value(), 0);
}

TEST(StatsPrintTexts, CreditLineSpacesEveryCharacter) {
  EXPECT_EQ(StatsPrint::spacedCredit(QStringLiteral("示例社")), QStringLiteral("示 例 社 出 品"));
  EXPECT_EQ(StatsPrint::spacedCredit(QString()), QStringLiteral("出 品"));
}
