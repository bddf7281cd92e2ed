// Entry points of test administration, called from the main window and the test chain.
#pragma once

// Clears the nine texts and the three score arrays of CurrentTest and opens the instructions window.
void StartTest();
// Opens the item window (brought to the front, not reloaded, when it is open already).
void openItemWindow();
