// The desktop program.
#include "gui/kit/QtSpeech.h"
#include "gui/kit/Speech.h"
#include "gui/shell/Startup.h"

#include "MmpiVersion.h"

#include <QApplication>
#include <QIcon>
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
  // The installed desktop entry and icon (none when run from the build folder).
  QGuiApplication::setDesktopFileName(QStringLiteral("com.example.mmpi399"));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("mmpi399")));
  QtSpeech speech;
  Speech::install(&speech);
  const int code = runProgram(app);
  Speech::install(nullptr);
  return code;
}
