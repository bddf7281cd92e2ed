// The command line of the desktop program: --help, --version and the options it honours, read before
// any window or display is needed.
#pragma once

#include <optional>

// Reads argv. Each option the program honours (--data-dir, --database, --workstation) is set as the
// environment variable that names the same thing, which the program reads wherever it needs it.
// Returns the exit code when the program is to stop here (help or version shown: 0; a wrong command
// line: 2, said on standard error), nothing when it is to start. Qt's own options (-platform, -style,
// -session, …) are left for the application.
std::optional<int> takeProgramCommandLine(int argc, char** argv);
