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
// When a test is kept for going on (cut off, or left by 退出), asks whether to go on with it: true
// when it was taken up again; false when there is none or it was given up (its answers then go).
bool OfferKeptTest(QWidget* parent);
// Paper answer sheets: clears CurrentTest and asks for the subject's data, then the entry window (an
// entry left unfinished is offered first).
void openPaperEntry();
// With the subject's data in CurrentTest: starts a sheet and opens its entry window.
void beginPaperEntry(QWidget* parent);
// At start-up: offers to go on with a sheet whose entry was cut off; true when one was offered.
bool OfferPaperResume(QWidget* parent);
// The read-aloud, large-print and contrast settings of the subject's windows.
void openAccessSettings();
// The consent notice's editor: administrators only (the others are refused with the usual message);
// the window opens on its own and deletes itself when closed.
void openNoticeEditor(QWidget* parent = nullptr);
