// The report's 13-column view of the scores, with the chart and the analysis text; kept until the
// next report window opens (the print preview reads it after the report window has closed).
#pragma once

#include "core/base/FactorOrder.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

struct ReportViewRecord {
  QStringList columns;  // "L", "F", "K", "HY", "D", "HS", "Pd", "MF", "Pa", "Pt", "Sc", "Ma", "Si"
  std::array<int16_t, FactorOrder::kDisplay> raw{}, t_us{}, t_cn{};  // index 0..12 = positions 1..13
  QImage chart;                                                      // the profile chart as drawn in the window
  QString analysis;                                                  // the analysis text as shown in the window

  // Beside the figures above, which they never change: the K-corrected row when the data set gives
  // fractions of K, the F−K line and the omitted-item line (empty texts: not shown).
  bool hasK = false;
  std::array<bool, FactorOrder::kDisplay> takesK{};  // the scale at this position takes a fraction of K
  std::array<int16_t, FactorOrder::kDisplay> raw_k{}, t_us_k{}, t_cn_k{};
  QString kText;  // the corrected scales' T-scores in words
  // With norms meant for corrected scores, raw stays as it was counted while t_us and t_cn of the
  // scales that take K are those of raw_k; what follows such a scale's name ("+0.5K"), "" elsewhere.
  std::array<QString, FactorOrder::kDisplay> kSuffix{};
  QString fkText;
  QString omittedText;

  // The third T row from the chosen local norm set: shown only when a set is chosen; without
  // T-scores (the set was deleted, has no norms of this sex) localText gives the reason.
  bool hasLocal = false;
  bool localHasT = false;
  std::array<int16_t, FactorOrder::kDisplay> t_local{};
  QString localText;
};

ReportViewRecord& ReportView();
