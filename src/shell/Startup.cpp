// Start-up order: fonts, data folder, then the splash and the main window.
#include "shell/Startup.h"

#include "platform/Dialogs.h"
#include "shell/Fonts.h"
#include "store/DataFolder.h"

#include <QApplication>
#include <QLabel>

int runProgram(QApplication& app) {
  Fonts::installSubstitutions();
  QString error;
  if (!DataFolder::ensure(&error)) {
    Dialogs::message(nullptr, error, QStringLiteral("MMPI"), Dialogs::Icon::Critical);
    return 1;
  }
  QLabel placeholder(QStringLiteral("明尼苏达多相人格测定（MMPI）"));
  placeholder.show();
  return app.exec();
}
