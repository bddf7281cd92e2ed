// The desktop program.
#include "core/store/DataFolder.h"
#include "gui/kit/QtSpeech.h"
#include "gui/kit/Speech.h"
#include "gui/shell/ProgramCommandLine.h"
#include "gui/shell/Startup.h"

#include <QApplication>
#include <QIcon>
#include <optional>

int main(int argc, char** argv) {
  // Help, version and a wrong command line are answered before any window or display is needed.
  if (const std::optional<int> stop = takeProgramCommandLine(argc, argv)) return *stop;
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("mmpi399"));
  QApplication::setOrganizationName(QStringLiteral("mmpi399"));
  // The installed desktop entry and icon (none when run from the build folder).
  QGuiApplication::setDesktopFileName(QStringLiteral("com.example.mmpi399"));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("mmpi399")));
  QtSpeech speech;
  Speech::install(&speech);
  const int code = runProgram(app);
  DataFolder::closeCleanly();
  Speech::install(nullptr);
  return code;
}
