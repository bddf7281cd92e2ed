// Storage of RecordQuery.
#include "core/records/RecordQuery.h"

RecordQueryRecord& RecordQuery() {
  static RecordQueryRecord record;
  return record;
}
