// Entry points of the record searches, called from the main window.
#pragma once

#include "core/records/RecordQuery.h"

void openAllRecords();       // RecordQuery with no condition, then the record list
void openQueryById();        // frmmmpi7
void openQueryByName();      // frmmmpi9
void openQueryBySex();       // frmmmpi10
void openQueryByAge();       // frmmmpi11
void openClassifiedQuery();  // frmmmpi17

// Stores the query as the program-wide RecordQuery and shows the record list frmmmpi8 (an open list
// only comes to the front and keeps its earlier result).
void OpenRecordList(const RecordQueryRecord& query);
