// Storage of ReportView.
#include "report/ReportView.h"

ReportViewRecord& ReportView() {
  static ReportViewRecord record;
  return record;
}
