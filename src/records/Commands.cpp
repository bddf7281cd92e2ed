// Record-search commands.
#include "records/Commands.h"

#include "records/frmmmpi10.h"
#include "records/frmmmpi11.h"
#include "records/frmmmpi17.h"
#include "records/frmmmpi7.h"
#include "records/frmmmpi8.h"
#include "records/frmmmpi9.h"
#include "shell/WindowRegistry.h"

void OpenRecordList(const RecordQueryRecord& query) {
  RecordQuery() = query;
  WindowRegistry::open<frmmmpi8>();
}

void openAllRecords() { OpenRecordList({}); }
void openQueryById() { WindowRegistry::open<frmmmpi7>(); }
void openQueryByName() { WindowRegistry::open<frmmmpi9>(); }
void openQueryBySex() { WindowRegistry::open<frmmmpi10>(); }
void openQueryByAge() { WindowRegistry::open<frmmmpi11>(); }
void openClassifiedQuery() { WindowRegistry::open<frmmmpi17>(); }
