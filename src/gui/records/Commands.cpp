// Record-search commands.
#include "gui/records/Commands.h"

#include "gui/records/frmmmpi10.h"
#include "gui/records/frmmmpi11.h"
#include "gui/records/frmmmpi17.h"
#include "gui/records/frmmmpi7.h"
#include "gui/records/frmmmpi8.h"
#include "gui/records/frmmmpi9.h"
#include "gui/kit/WindowRegistry.h"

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
