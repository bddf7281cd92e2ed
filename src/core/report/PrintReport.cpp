// The report page, operation by operation, in the order the page is read.
#include "core/report/PrintReport.h"

#include "core/base/FactorOrder.h"
#include "core/print/PrintWriter.h"
#include "core/report/ProfileChart.h"
#include "core/report/ReportBuilder.h"
#include "core/report/ReportView.h"
#include "core/session/CurrentTest.h"
#include "core/store/DataFolder.h"

#include <array>

QString& ReportTitle() {
  static QString title;
  return title;
}

QImage PrintedChart(const ReportViewRecord& view) {
  if (view.chart.isNull()) return view.chart;
  // Drawn again from the same scores on a canvas of the same printed size at three times the
  // resolution: at the screen's 96 dpi the lines and digits come out stepped on paper.
  constexpr int kScale = 3;
  const QSizeF own = view.chart.deviceIndependentSize();
  QImage canvas = makeChartCanvas(QSize(qRound(own.width() * kScale), qRound(own.height() * kScale)));
  canvas.setDotsPerMeterX(view.chart.dotsPerMeterX());
  canvas.setDotsPerMeterY(view.chart.dotsPerMeterY());
  canvas.setDevicePixelRatio(kScale);
  DrawProfileChart(canvas, view);
  return canvas;
}

int PrintedPosition(int label) {
  if (label == 4) return 6;
  if (label == 6) return 4;
  return label;
}

void PrintReport(PrintWriter& printer, bool toPrinter) { PrintReport(printer, toPrinter, CurrentTest(), ReportView()); }

void PrintReport(PrintWriter& printer, bool toPrinter, const CurrentTestRecord& test, const ReportViewRecord& view) {
  PrintReport(printer, toPrinter, test, view, DataFolder::demoDataSet());
}

void PrintReport(PrintWriter& printer, bool toPrinter, const CurrentTestRecord& test, const ReportViewRecord& view,
                 bool demoDataSet) {
  const double LineGap = 8;
  auto newLine = [&] { printer.NewLine(0, 0, LineGap); };

  printer.StartDoc(toPrinter ? 1 : 0);
  printer.StartPage();
  // Whose report, of which day: the PDF's title, and the head of every page after the first.
  const QString whose = QStringLiteral("姓名：%1　测试日期：%2").arg(test.name, test.test_date);
  printer.setTitle(ReportTitle() + QStringLiteral("：") + test.name + QLatin1Char(' ') + test.test_date);
  printer.setContinuationHead(whose);

  printer.PrintTitle(ReportTitle(), 22);
  newLine();
  if (demoDataSet) {
    // The page must not pass for a real assessment while the demonstration set is loaded.
    printer.setFontSize(10);
    printer.PrintText(
        QStringLiteral("（演示数据：题目、计分键、常模与分析文本均为本程序自编的示例，结果不能用于评估。）"));
    newLine();
  }

  printer.setFontSize(14);
  auto twoColumns = [&](const QString& left, const QString& right) {
    printer.PrintText(left);
    printer.setCurrentX(printer.CurrentX() + 100);
    printer.PrintText(right);
    newLine();
  };
  twoColumns(QStringLiteral("        姓名:") + test.name, QStringLiteral("性别:") + test.sex);
  twoColumns(QStringLiteral("        年龄:") + test.age, QStringLiteral("文化:") + test.education);
  twoColumns(QStringLiteral("        职业:") + test.occupation, QStringLiteral("民族:") + test.nation);
  twoColumns(QStringLiteral("        测试日期:") + test.test_date, QStringLiteral("受试来源:") + test.source);
  printer.PrintText(QStringLiteral("        地址:") + test.address);
  newLine();
  if (test.consent.given()) {
    // A size smaller than the particulars: with a guardian's name and relation the line is longer
    // than the others and would wrap to the page's margin.
    printer.setFontSize(12);
    printer.PrintText(QStringLiteral("         知情同意:") + Consent::describe(test.consent));
    newLine();
  }

  printer.setFontSize(16);
  printer.PrintText(QStringLiteral("1、测试结果："));
  newLine();

  printer.setFontSize(12);
  const double TableLeft = 10;
  const double CellHeight = printer.TextHeight(QStringLiteral("中")) + 4;
  const double captionWidth = printer.TextWidth(QStringLiteral("中国T分 "));
  const double valueWidth = printer.TextWidth(QStringLiteral("3000"));
  const double mfWidth = printer.TextWidth(QStringLiteral("MF  "));
  const std::array<QString, 4> captions = {QStringLiteral("因子"), QStringLiteral("原始分"), QStringLiteral("美国T分"),
                                           QStringLiteral("中国T分")};
  const std::array<const std::array<int16_t, FactorOrder::kDisplay>*, 3> values = {&view.raw, &view.t_us, &view.t_cn};
  for (int row = 0; row < Report::gridRows(view); ++row) {
    const Report::ExtraRow extra = Report::extraRow(view, row);
    if (row == 0)
      printer.setCurrentX(TableLeft);
    else
      printer.NewRow(0, TableLeft, CellHeight);
    printer.PrintCell(row < 4                        ? captions[row]
                      : extra == Report::ExtraRow::K ? Report::kRowCaption()
                                                     : Report::localRowCaption(),
                      captionWidth, CellHeight, 4);
    for (int label = 1; label <= FactorOrder::kDisplay; ++label) {
      const int p = PrintedPosition(label) - 1;
      QString text;
      if (row == 0)
        text = QLatin1String(FactorOrder::kProfileLabels[label - 1]) + view.kSuffix[size_t(p)];
      else if (row < 4)
        text = QString::number((*values[row - 1])[p]);
      else if (extra == Report::ExtraRow::K && view.takesK[p])
        text = QString::number(view.raw_k[p]);
      else if (extra == Report::ExtraRow::Local && view.localHasT)
        text = QString::number(view.t_local[p]);
      // A column named with its fraction of K ("Hs+0.5K") is as wide as its name.
      const QString& suffix = view.kSuffix[size_t(p)];
      const double width = label == 8 ? mfWidth : valueWidth;
      printer.PrintCell(text,
                        suffix.isEmpty()
                            ? width
                            : std::max(width, printer.TextWidth(QLatin1String(FactorOrder::kProfileLabels[label - 1]) +
                                                                suffix + QLatin1Char(' '))),
                        CellHeight, 4);
    }
  }

  printer.setFontSize(16);
  newLine();
  newLine();
  printer.PrintText(QStringLiteral("2、人格剖面图："));
  newLine();

  printer.PrintPicture(PrintedChart(view));
  for (int i = 0; i < 9; ++i) newLine();

  printer.PrintText(QStringLiteral("3、测试报告"));
  newLine();

  printer.setTextStyle(5);
  printer.setFontSize(12);
  // Forty characters a line, counted as characters, not UTF-16 units, so no character is split.
  QList<uint> rest = view.analysis.toUcs4();
  const qsizetype lines = rest.size() / 40;
  for (qsizetype i = 0; i < lines; ++i) {
    printer.PrintText(QString::fromUcs4(reinterpret_cast<const char32_t*>(rest.constData()), 40));
    rest.remove(0, 40);
    printer.NewLine();
  }
  printer.PrintText(QString::fromUcs4(reinterpret_cast<const char32_t*>(rest.constData()), rest.size()));

  // What a clinician reads beside the analysis: the K-corrected scores, the local norms, F−K and the
  // omitted items.
  QStringList notes;
  for (const QString* text : {&view.kText, &view.localText, &view.fkText, &view.omittedText})
    if (!text->isEmpty() && (text != &view.kText || view.hasK) && (text != &view.localText || view.hasLocal))
      notes << *text;
  if (!notes.isEmpty()) {
    newLine();
    printer.setFontSize(16);
    printer.PrintText(QStringLiteral("4、补充指标"));
    newLine();
    printer.setFontSize(10);
    // A note that wraps goes on at its own line height, not at the heading's gap.
    printer.WrapPitch(0);
    for (const QString& note : notes) {
      printer.PrintText(note);
      printer.NewLine();
    }
  }

  printer.EndDoc();
}
