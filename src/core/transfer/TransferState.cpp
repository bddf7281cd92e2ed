// Storage of TransferState.
#include "core/transfer/TransferState.h"

TransferStateRecord& TransferState() {
  static TransferStateRecord record;
  return record;
}
