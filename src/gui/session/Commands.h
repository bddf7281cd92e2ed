// Entry points of test administration, called from the main window and the test chain.
#pragma once

class QWidget;

// Clears the nine texts and the three score arrays of CurrentTest and opens the instructions window.
void StartTest();
// Opens the item window (brought to the front, not reloaded, when it is open already).
void openItemWindow();
// Opens the item window on the answers already given, at the first unanswered item.
void resumeItemWindow();
// At start-up: when a test was cut off (the program was killed or crashed), offers to go on with it
// before anything is emptied.
void OfferResume(QWidget* parent);
