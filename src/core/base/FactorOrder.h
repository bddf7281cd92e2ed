// The 14 factor positions shared by every score array, key row, norm row and score column.
#pragma once

#include <QStringList>
#include <array>

namespace FactorOrder {

inline constexpr int kFactors = 14;  // L, F, K, HY, D, HS, Pd, mf-m, mf-f, Pa, Pt, Sc, Ma, Si
inline constexpr int kDisplay = 13;  // the report's view with one Mf scale

// The scale names of the profile chart and the printed table, position by position (Hs fourth, Hy sixth).
inline constexpr std::array<const char*, kDisplay> kProfileLabels{"L",  "F",  "K",  "Hs", "D",  "Hy", "Pd",
                                                                  "Mf", "Pa", "Pt", "Sc", "Ma", "Si"};

// The type strings in factor order: "L", "F", "K", "HY", "D", "HS", "Pd", "mf-m", "mf-f", "Pa", "Pt", "Sc", "Ma", "Si".
const QStringList& typeStrings();
// Each scale's abbreviation with its Chinese name, in factor order ("Hy 癔病" for HY): what a reader
// of an exported file sees beside the stored column.
const QStringList& scaleTitles();
// The report's 13 column names: "L", "F", "K", "HY", "D", "HS", "Pd", "MF", "Pa", "Pt", "Sc", "Ma", "Si".
const QStringList& displayNames();
// The profile label (kProfileLabels) of the scale at 0-based display position p: "Hy" for 3, "Hs" for 5.
QString profileLabel(int p);

// The 0-based display position that stands at 0-based position `label` of the profile, the order in
// which a person reads the scales (L F K Hs D Hy Pd Mf …): Hy and Hs change places.
constexpr int displayAtProfile(int label) { return label == 3 ? 5 : label == 5 ? 3 : label; }

// The 0-based factor index that 0-based display position p shows for a subject of this sex
// (MF from mf-f for exactly "女", otherwise mf-m).
int factorForDisplay(int p, const QString& sex);
// The same with the sex already judged (female: exactly "女").
constexpr int factorForDisplay(int p, bool female) { return p < 7 ? p : p == 7 ? (female ? 8 : 7) : p + 1; }

}  // namespace FactorOrder
