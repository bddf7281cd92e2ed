// Print preview of the retest comparison: its page, to look at, print or save as PDF.
#pragma once

#include "core/report/Comparison.h"

#include "gui/kit/PreviewWindow.h"

class frmmmpiComparePrint : public PreviewWindow {
  Q_OBJECT
 public:
  frmmmpiComparePrint();

  // The comparison this preview shows and prints from now on; renders it.
  void takeData(const Comparison::Data& data);

 private:
  Comparison::Data data_;
};
