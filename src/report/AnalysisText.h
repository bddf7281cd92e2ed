// The analysis text of a report: one line of the analysis file, chosen by the profile's two-point code type.
#pragma once

#include "report/ReportView.h"
#include "test/CurrentTest.h"

#include <QString>
#include <QStringList>

namespace Analysis {

inline constexpr int kLines = 45;

// What an invalid protocol shows instead of an analysis.
QString invalidProtocolText();
// What the report shows when the analysis file is missing or cannot be read.
QString missingFileText();

// The two clinical scales with the highest Chinese T-scores, as report positions 4..13 (1-based):
// the earlier position wins a tie.
struct TopScales {
  int highest = 4;
  int second = 5;
};
TopScales topScales(const ReportViewRecord& view);

// The code digit of report position 4..13 (HY 3, D 2, HS 1, Pd 4, MF 5, Pa 6, Pt 7, Sc 8, Ma 9, Si 0).
int codeDigit(int position);

// Two digits, the smaller first, Si's 0 always second: "14", "23", "20".
QString CodeType(const ReportViewRecord& view);
QString CodeType(int firstDigit, int secondDigit);

// The line 1..45 of the analysis file for a code type; 0 for a text that is no code type.
int AnalysisLineIndex(const QString& codeType);

// The first 45 lines of the file (fewer when it is shorter), decoded from GBK or UTF-8; false when
// the file cannot be read.
bool readAnalysisFile(const QString& path, QStringList* lines);

// The text for the report: the invalid-protocol message, the file's line for the code type (empty
// when the file has no such line), or missingFileText(). The file is read afresh on every call.
QString SelectAnalysisText(const ReportViewRecord& view, const CurrentTestRecord& test);
QString SelectAnalysisText(const ReportViewRecord& view, const CurrentTestRecord& test, const QString& path);

}  // namespace Analysis
