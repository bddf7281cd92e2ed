// Entry points of the report subsystem.
#pragma once

// Opens the report window on CurrentTest as it stands (after scoring, template scoring or a stored record).
void openReportWindow();
// Opens the print preview of the report in ReportView and CurrentTest.
void openPrintPreview();
