// Entry points of the record searches, called from the main window.
#pragma once

void openAllRecords();       // RecordQuery with no condition, then the record list
void openQueryById();        // frmmmpi7
void openQueryByName();      // frmmmpi9
void openQueryBySex();       // frmmmpi10
void openQueryByAge();       // frmmmpi11
void openClassifiedQuery();  // frmmmpi17
