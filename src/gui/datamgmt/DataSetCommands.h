// Entry point of the data-set import, called from the main window's menu.
#pragma once

class QWidget;

// Asks for the folder of a licensed data set, imports it and says what happened.
void openDataSetImport(QWidget* parent);
// Asks to confirm, scores every stored record that kept its answers again on the data set in use and
// says what happened (the records without answers by number).
void openRescore(QWidget* parent);
