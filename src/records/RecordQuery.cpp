// Storage of RecordQuery.
#include "records/RecordQuery.h"

RecordQueryRecord& RecordQuery() {
  static RecordQueryRecord record;
  return record;
}
