// The commands of mmpi-tool. Each gets its arguments after the command name (--data-dir already
// applied) and returns the exit code.
#pragma once

#include <QStringList>

int toolScore(const QStringList& args);       // score answer sheets
int toolStats(const QStringList& args);       // the overall statistics table
int toolImportData(const QStringList& args);  // load a licensed data set
int toolReport(const QStringList& args);      // printed reports as PDF
int toolExport(const QStringList& args);      // records as CSV
