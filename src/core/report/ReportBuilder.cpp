// The report's view of CurrentTest.
#include "core/report/ReportBuilder.h"

#include "core/base/FactorOrder.h"
#include "core/records/LocalNormSets.h"
#include "core/report/AnalysisText.h"
#include "core/report/ProfileChart.h"
#include "core/scoring/KCorrection.h"
#include "core/scoring/ScaleNames.h"
#include "core/scoring/ValidityIndices.h"
#include "core/store/DataFolder.h"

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

void AddClinical(ReportViewRecord& view, const CurrentTestRecord& test, const KFractions& fractions) {
  view.hasK = false;
  KCorrection::Corrected k;
  if (fractions.any() && KCorrection::score(test, fractions, &k)) {
    view.hasK = true;
    QStringList parts;
    for (int p = 0; p < FactorOrder::kDisplay; ++p) {
      const int f = FactorOrder::factorForDisplay(p, test.sex);
      view.takesK[p] = fractions.thousandths[size_t(f)] != 0;
      view.raw_k[p] = k.raw[f];
      view.t_us_k[p] = k.t_us[f];
      view.t_cn_k[p] = k.t_cn[f];
      if (!KCorrection::showsCorrected(fractions) || !view.takesK[p]) continue;
      view.t_us[p] = view.t_us_k[p];
      view.t_cn[p] = view.t_cn_k[p];
      view.kSuffix[p] = KCorrection::labelSuffix(p, test.sex == QStringLiteral("女"), fractions);
    }
    // In the order of the profile, Hs before Hy.
    for (int p : {5, 4, 3, 6, 7, 8, 9, 10, 11, 12})
      if (view.takesK[p])
        parts << QStringLiteral("%1 %2/%3/%4")
                     .arg(FactorOrder::profileLabel(p))
                     .arg(view.raw_k[p])
                     .arg(view.t_us_k[p])
                     .arg(view.t_cn_k[p]);
    view.kText =
        QStringLiteral("K校正（原始分/美国T/中国T）：") + parts.join(QStringLiteral("，")) +
        (fractions.normsCorrected
             ? QStringLiteral("；常模按 K 校正分制定，表中与剖面图的 T 分取 K 校正分，编码类型按 K 校正分确定。")
             : QStringLiteral("；常模按未校正分制定，编码类型按原始分确定。"));
  }
  view.fkText = ValidityIndices::fkText(ValidityIndices::fMinusK(test.raw), ValidityIndices::fkBounds());
  view.omittedText = ValidityIndices::omittedText(ValidityIndices::omittedItems(test.answers));
}

namespace {
void setLocal(ReportViewRecord& view, const CurrentTestRecord& test, const std::optional<LocalNorms::LocalT>& local) {
  view.hasLocal = view.localHasT = false;
  view.t_local = {};
  view.localText.clear();
  if (!local) return;
  view.hasLocal = true;
  if (!local->t) {
    view.localText = QStringLiteral("本地T分：") + local->missing;
    return;
  }
  view.localHasT = true;
  for (int p = 0; p < FactorOrder::kDisplay; ++p)
    view.t_local[p] = (*local->t)[size_t(FactorOrder::factorForDisplay(p, test.sex))];
  view.localText = QStringLiteral("本地T分按本地常模“%1”计算。").arg(local->setName);
}
}  // namespace

void AddLocal(ReportViewRecord& view, const CurrentTestRecord& test) {
  setLocal(view, test, LocalNorms::localT(test.raw, test.sex));
}

ReportViewRecord codeTypeView(const ReportViewRecord& view, const KFractions& fractions) {
  ReportViewRecord chosen = view;
  if (fractions.normsCorrected && view.hasK) chosen.t_cn = view.t_cn_k;
  return chosen;
}

void BuildReport(CurrentTestRecord& test) {
  BuildReport(test, ReportView(), KCorrection::loadFractions(), LocalNorms::localT(test.raw, test.sex),
              DataFolder::analysisFile());
}

void BuildReport(CurrentTestRecord& test, ReportViewRecord& view, const KFractions& fractions,
                 const std::optional<LocalNorms::LocalT>& local, const QString& analysisFile) {
  TakeSnapshots(test);
  view = BuildReportView(test);
  AddClinical(view, test, fractions);
  setLocal(view, test, local);
  view.chart = makeChartCanvas();
  DrawProfileChart(view.chart, view);
  view.analysis = Analysis::SelectAnalysisText(codeTypeView(view, fractions), test, analysisFile);
}

int gridRows(const ReportViewRecord& view) { return kGridRows + int(view.hasK) + int(view.hasLocal); }
QString kRowCaption() { return QStringLiteral("K校正"); }
QString localRowCaption() { return QStringLiteral("本地T分"); }

ExtraRow extraRow(const ReportViewRecord& view, int row) {
  if (row == kGridRows && view.hasK) return ExtraRow::K;
  if (row == kGridRows + int(view.hasK) && view.hasLocal) return ExtraRow::Local;
  return ExtraRow::None;
}

QString GridText(const ReportViewRecord& view, int row, int column) {
  if (row == 0 && column == 0) return QStringLiteral("因子");
  if (row == 0) {
    const QString suffix = column <= FactorOrder::kDisplay ? view.kSuffix[size_t(column - 1)] : QString();
    return suffix.isEmpty() ? view.columns.value(column - 1).leftJustified(3, QLatin1Char(' '))
                            : view.columns.value(column - 1) + suffix;
  }
  if (column == 0) {
    static const QString heads[3] = {QStringLiteral("原始分"), QStringLiteral("美国T分"), QStringLiteral("中国T分")};
    if (extraRow(view, row) == ExtraRow::K) return kRowCaption();
    if (extraRow(view, row) == ExtraRow::Local) return localRowCaption();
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
  switch (extraRow(view, row)) {
    case ExtraRow::K:
      // The corrected raw scores under the scales that take K; the others stay empty.
      return view.takesK[column - 1] ? QString::number(view.raw_k[column - 1]) : QString();
    case ExtraRow::Local:
      return view.localHasT ? QString::number(view.t_local[column - 1]) : QString();
    case ExtraRow::None:
      break;
  }
  return {};
}

int GridColumnTwips(int column) { return column == 8 || column == 9 ? 650 : 500; }

}  // namespace Report
