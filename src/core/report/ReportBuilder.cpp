// The report's view of CurrentTest.
#include "core/report/ReportBuilder.h"

#include "core/report/AnalysisText.h"
#include "core/report/ProfileChart.h"
#include "core/base/FactorOrder.h"
#include "core/scoring/ScaleNames.h"

namespace Report {

void TakeSnapshots(CurrentTestRecord& test) {
  test.snapshot_raw = test.raw;
  test.snapshot_names = scale_names();
}

ReportViewRecord BuildReportView(const CurrentTestRecord& test) {
  ReportViewRecord view;
  view.columns = FactorOrder::displayNames();
  for (int p = 0; p < FactorOrder::kDisplay; ++p) {
    const int f = FactorOrder::factorForDisplay(p, test.sex);
    view.raw[p] = test.raw[f];
    view.t_us[p] = test.t_us[f];
    view.t_cn[p] = test.t_cn[f];
  }
  return view;
}

void BuildReport(CurrentTestRecord& test) {
  TakeSnapshots(test);
  ReportViewRecord& view = ReportView();
  view = BuildReportView(test);
  view.chart = makeChartCanvas();
  DrawProfileChart(view.chart, view);
  view.analysis = Analysis::SelectAnalysisText(view, test);
}

QString GridText(const ReportViewRecord& view, int row, int column) {
  if (row == 0 && column == 0) return QStringLiteral("因子");
  if (row == 0) return view.columns.value(column - 1).leftJustified(3, QLatin1Char(' '));
  if (column == 0) {
    static const QString heads[3] = {QStringLiteral("原始分"), QStringLiteral("美国T分"), QStringLiteral("中国T分")};
    return row >= 1 && row <= 3 ? heads[row - 1] : QString();
  }
  if (column < 1 || column > FactorOrder::kDisplay) return {};
  switch (row) {
    case 1:
      return QString::number(view.raw[column - 1]);
    case 2:
      return QString::number(view.t_us[column - 1]);
    case 3:
      return QString::number(view.t_cn[column - 1]);
  }
  return {};
}

int GridColumnTwips(int column) { return column == 8 || column == 9 ? 650 : 500; }

}  // namespace Report
