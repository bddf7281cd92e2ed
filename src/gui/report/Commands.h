// Entry points of the report subsystem.
#pragma once

#include "core/report/ReportView.h"
#include "core/session/CurrentTest.h"

// What the report is made from: a new result is lost unless it is saved, a stored record is not.
enum class ReportOf { NewResult, StoredRecord };

// Opens the report window on CurrentTest as it stands (after scoring, template scoring or a stored record).
// When a report not yet saved is open, asks first whether to give it up; false when the counsellor
// keeps it (the open report is left as it was and the caller keeps what it holds).
bool openReportWindow(ReportOf source = ReportOf::NewResult);
// Opens the print preview of the report in ReportView and CurrentTest.
void openPrintPreview();
// Opens the print preview of this report.
void openPrintPreview(const CurrentTestRecord& test, const ReportViewRecord& view);
