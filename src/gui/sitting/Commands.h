// Opening the group sitting window from the main window.
#pragma once

// 团体施测…: the window, for an operator allowed to run tests; a refusal otherwise.
void openGroupSitting();
