// Storage of TransferState.
#include "datamgmt/TransferState.h"

TransferStateRecord& TransferState() {
  static TransferStateRecord record;
  return record;
}
