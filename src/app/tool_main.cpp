// mmpi-tool: batch work on the same data folder and code as the program.
#include "cli/ToolCommands.h"
#include "core/print/Fonts.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <memory>
#include <optional>

int main(int argc, char** argv) {
  QStringList raw;
  for (int i = 1; i < argc; ++i) raw << QString::fromLocal8Bit(argv[i]);
  // Reports are drawn with fonts and pictures, which need a GUI application; no screen is needed.
  const ToolCommand* command = findToolCommand(toolCommandName(raw));
  const bool drawing = command && command->draws;
  if (drawing && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  std::optional<QTemporaryDir> runtime;  // a private runtime folder where the session has none
  if (drawing && qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtime.emplace().isValid()) {
    QFile::setPermissions(runtime->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
  }
  std::unique_ptr<QCoreApplication> holder(drawing ? new QGuiApplication(argc, argv)
                                                   : new QCoreApplication(argc, argv));
  QCoreApplication::setApplicationName(QStringLiteral("mmpi399"));
  QCoreApplication::setOrganizationName(QStringLiteral("mmpi399"));
  if (drawing) Fonts::installSubstitutions();
  // A batch waits up to ten minutes for another program's batch on the same folder.
  Db::setBusyWait(10 * 60 * 1000);
  const int code = runToolCommandLine(QCoreApplication::arguments().mid(1));
  DataFolder::closeCleanly();
  return code;
}
