// Entry point of template scoring.
#pragma once

void openTemplateScoring();  // frmmmpi21
