// Entry points of the statistics windows.
#pragma once

void openSampleOverview();  // frmmmpi19
void openOverallStats();    // frmmmpi12
