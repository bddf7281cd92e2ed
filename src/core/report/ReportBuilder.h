// Building a report from CurrentTest: the snapshots for saving, the 13-column view, the texts of the results grid.
#pragma once

#include "core/records/LocalNormSets.h"
#include "core/report/ReportView.h"
#include "core/session/CurrentTest.h"
#include "core/store/KFractions.h"

#include <QString>
#include <optional>

namespace Report {

// snapshot_raw and snapshot_names, taken before anything else when a report opens.
void TakeSnapshots(CurrentTestRecord& test);

// The 13-column view of the scores: MF from mf-f for exactly "女", otherwise mf-m. The chart and the
// analysis are left empty.
ReportViewRecord BuildReportView(const CurrentTestRecord& test);

// The K-corrected row, the F−K line and the omitted-item line of the view, from the test and the
// data set's fractions. With norms meant for corrected scores, the view's code type is taken from the
// corrected Chinese T-scores (codeTypeView gives the view the analysis text is chosen from).
void AddClinical(ReportViewRecord& view, const CurrentTestRecord& test, const KFractions& fractions);
// The local T row of the view from the chosen local norm set; none when no set is chosen.
void AddLocal(ReportViewRecord& view, const CurrentTestRecord& test);
ReportViewRecord codeTypeView(const ReportViewRecord& view, const KFractions& fractions);

// Everything a report needs, as the report window does it when it opens: snapshots, ReportView, the
// chart at its design size and the analysis text.
void BuildReport(CurrentTestRecord& test);
// The same into `view`, with what the store and the folder give read beforehand: the data set's
// fractions, the local T of this test (LocalNorms::localT) and the analysis file's path. It touches
// no connection, so reports are built this way on several threads at once.
void BuildReport(CurrentTestRecord& test, ReportViewRecord& view, const KFractions& fractions,
                 const std::optional<LocalNorms::LocalT>& local, const QString& analysisFile);

// The results grid: 4 rows by 14 columns, row 0 and column 0 headers, then a row "K校正" (the
// K-corrected raw scores) when the view has one and a row "本地T分" when a local set is chosen.
inline constexpr int kGridRows = 4;
inline constexpr int kGridColumns = FactorOrder::kDisplay + 1;  // the heading column and one per scale
int gridRows(const ReportViewRecord& view);
QString kRowCaption();
QString localRowCaption();
enum class ExtraRow { None, K, Local };
// What row 4 or 5 of the grid (or of the printed table) holds.
ExtraRow extraRow(const ReportViewRecord& view, int row);
QString GridText(const ReportViewRecord& view, int row, int column);
// Width of value column 1..13 in twips; column 0 is as wide as its widest text.
int GridColumnTwips(int column);
inline constexpr int kGridRowTwips = 450;

}  // namespace Report
