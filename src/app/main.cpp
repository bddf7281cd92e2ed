// The desktop program.
#include "gui/shell/Startup.h"

#include "MmpiVersion.h"

#include <QApplication>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("mmpi %s\n", kMmpiVersion);
    return 0;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("mmpi399"));
  QApplication::setOrganizationName(QStringLiteral("mmpi399"));
  return runProgram(app);
}
