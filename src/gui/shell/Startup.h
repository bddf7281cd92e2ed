// Start-up of the program after the application object exists: data folder, splash, main window.
#pragma once

class QApplication;

// Returns the program's exit code.
int runProgram(QApplication& app);
