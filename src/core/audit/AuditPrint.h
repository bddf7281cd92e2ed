// The printout of the audit trail: the rows the window shows, as a table over as many pages as needed.
#pragma once

#include "core/audit/Audit.h"

class PrintWriter;

namespace Audit {

// The rows under a heading that says which rows they are (filter): long record lists and details
// are wrapped onto further lines of their row, nothing is cut off.
void printTrail(PrintWriter& writer, bool toPrinter, const QString& filterText, const QList<Entry>& rows);

// "全部日期、全部操作员、全部操作" or what the filter narrows.
QString describe(const Filter& filter);

}  // namespace Audit
