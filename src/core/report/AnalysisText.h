// The analysis text of a report: one line of the analysis file, chosen by the profile's two-point code type
// (CodeTypes::CodeType and CodeTypes::AnalysisLineIndex, shared with the command-line scoring).
#pragma once

#include "core/report/ReportView.h"
#include "core/session/CurrentTest.h"

#include <QString>
#include <QStringList>

namespace Analysis {

inline constexpr int kLines = 45;

// What an invalid protocol shows instead of an analysis.
QString invalidProtocolText();
// What the report shows when the analysis file is missing or cannot be read.
QString missingFileText();

// The first 45 lines of the file (fewer when it is shorter), decoded from GBK or UTF-8; false when
// the file cannot be read.
bool readAnalysisFile(const QString& path, QStringList* lines);

// The text for the report: the invalid-protocol message, the file's line for the code type (empty
// when the file has no such line), or missingFileText(). The file is read afresh on every call.
QString SelectAnalysisText(const ReportViewRecord& view, const CurrentTestRecord& test);
QString SelectAnalysisText(const ReportViewRecord& view, const CurrentTestRecord& test, const QString& path);

}  // namespace Analysis
