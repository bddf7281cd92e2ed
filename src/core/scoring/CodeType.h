// The two-point code type of a profile and the line of the analysis file that belongs to it.
#pragma once

#include "core/base/FactorOrder.h"

#include "core/session/CurrentTest.h"

#include <QString>
#include <array>
#include <cstdint>

namespace CodeTypes {

using Display =
    std::array<int16_t, FactorOrder::kDisplay>;  // the report's 13 columns: L F K HY D HS Pd MF Pa Pt Sc Ma Si

// A 14-factor array reduced to the 13 columns, MF from mf-f for a female subject, else from mf-m.
Display toDisplay(const Scores& scores, bool female);

// The code digit of a clinical column (0-based display position 3..12): HY 3, D 2, HS 1, Pd 4, MF 5,
// Pa 6, Pt 7, Sc 8, Ma 9, Si 0.
int digitOf(int position);

// The two clinical columns with the highest Chinese T-scores, as 0-based display positions. The first
// strictly greater score wins, so on a tie the earlier column is taken (HY before D before HS ...).
struct TopTwo {
  int highest = 3, second = 4;
};
TopTwo topTwo(const Display& t_cn);

// The code type as two characters: the smaller digit first, but Si's 0 always second ("13", "20").
std::array<char, 2> codeDigits(const Display& t_cn);
QString CodeType(const Display& t_cn);

// The analysis line (1..45) of a code type: for digits a < b, Si counted as 10,
// (a − 1)(20 − a) ÷ 2 + (b − a). 0 for a text that is no code type.
int AnalysisLineIndex(char first, char second);
int AnalysisLineIndex(const QString& codeType);

}  // namespace CodeTypes
