// The printed screening list and group report, laid out on the print component's writer (the
// preview, the printer and the tool's PDF all use these).
#pragma once

#include "core/groups/GroupSummary.h"
#include "core/groups/Screening.h"

#include <QImage>

class PrintWriter;

namespace Groups {

// The mean profile of men and women with a band of one standard deviation either side, for the US
// (chinese false) or the Chinese T-scores; at 288 dpi, 170 mm wide.
QImage profileChart(const Summary& summary, bool chinese);

// Each writes a whole document: for the printer (toPrinter) or for the preview and PDF.
void printScreeningList(PrintWriter& writer, bool toPrinter, const QString& groupText, int threshold,
                        const std::vector<ScreenEntry>& entries);
void printGroupReport(PrintWriter& writer, bool toPrinter, const QString& groupText, const Summary& summary);

}  // namespace Groups
