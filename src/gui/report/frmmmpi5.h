// Print preview window of the report: the printed page of the report in hand, to look at and to print.
#pragma once

#include "core/report/ReportView.h"
#include "core/session/CurrentTest.h"

#include "gui/kit/PreviewWindow.h"

class frmmmpi5 : public PreviewWindow {
  Q_OBJECT

 public:
  explicit frmmmpi5(QWidget* parent = nullptr);

  // Takes this report as the one the preview shows and prints, and renders it.
  void takeReport(const CurrentTestRecord& test, const ReportViewRecord& view);

 private:
  // Every rendering and the printout use these, not the program-wide records, which the next report
  // window replaces while this preview may still be open.
  CurrentTestRecord test_;
  ReportViewRecord view_;
};
