// The desktop program.
#include "gui/shell/Startup.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("mmpi399"));
  QApplication::setOrganizationName(QStringLiteral("mmpi399"));
  return runProgram(app);
}
