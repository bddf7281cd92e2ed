// Record-search commands.
#include "gui/records/Commands.h"

#include "gui/records/frmmmpi10.h"
#include "gui/records/frmmmpi11.h"
#include "gui/records/frmmmpi17.h"
#include "gui/records/frmmmpi7.h"
#include "gui/records/frmmmpi8.h"
#include "gui/records/frmmmpi9.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/kit/RightGuard.h"

void OpenRecordList(const RecordQueryRecord& query) {
  if (!mayDo(Accounts::Right::SeeRecords)) return;
  RecordQuery() = query;
  WindowRegistry::open<frmmmpi8>();
}

void openAllRecords() { OpenRecordList({}); }
void openQueryById() {
  if (mayDo(Accounts::Right::SeeRecords)) WindowRegistry::open<frmmmpi7>();
}
void openQueryByName() {
  if (mayDo(Accounts::Right::SeeRecords)) WindowRegistry::open<frmmmpi9>();
}
void openQueryBySex() {
  if (mayDo(Accounts::Right::SeeRecords)) WindowRegistry::open<frmmmpi10>();
}
void openQueryByAge() {
  if (mayDo(Accounts::Right::SeeRecords)) WindowRegistry::open<frmmmpi11>();
}
void openClassifiedQuery() {
  if (mayDo(Accounts::Right::SeeRecords)) WindowRegistry::open<frmmmpi17>();
}
