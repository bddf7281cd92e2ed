// The printed report of the test in hand: title, subject data, results table, profile chart and analysis
// text, written through the print component's operations (to its preview, the printer or a PDF).
#pragma once

#include <QImage>
#include <QString>

class PrintWriter;
struct CurrentTestRecord;
struct ReportViewRecord;

// The heading of the printed report; the preview window sets it before it renders.
QString& ReportTitle();

// Writes the whole report from CurrentTest and ReportView: StartDoc(1) when toPrinter, else StartDoc(0),
// through EndDoc. Works on a bare PrintWriter as well as on the preview component.
void PrintReport(PrintWriter& printer, bool toPrinter);
// The same from a copy of the two records taken earlier.
void PrintReport(PrintWriter& printer, bool toPrinter, const CurrentTestRecord& test, const ReportViewRecord& view);
// The same with the store's answer to DataFolder::demoDataSet() given: it touches no connection, so
// pages are laid out this way on several threads at once.
void PrintReport(PrintWriter& printer, bool toPrinter, const CurrentTestRecord& test, const ReportViewRecord& view,
                 bool demoDataSet);

// The profile chart of the view as the page prints it: the same drawing and printed size as view.chart,
// at print resolution.
QImage PrintedChart(const ReportViewRecord& view);

// The ReportView position (1..13) printed under label position 1..13: Hs and Hy change places, so the
// table follows the profile chart's order L, F, K, Hs, D, Hy, Pd, Mf, Pa, Pt, Sc, Ma, Si.
int PrintedPosition(int label);
