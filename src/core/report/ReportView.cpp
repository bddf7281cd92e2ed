// Storage of ReportView.
#include "core/report/ReportView.h"

ReportViewRecord& ReportView() {
  static ReportViewRecord record;
  return record;
}
