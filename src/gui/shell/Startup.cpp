// Start-up order: fonts, data folder, then the splash, which loads the main window first.
#include "gui/shell/Startup.h"

#include "gui/kit/Dialogs.h"
#include "core/print/Fonts.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/shell/frmmmpisplash.h"
#include "core/store/DataFolder.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

int runProgram(QApplication& app) {
  // Qt's own dialogs (file dialogs, standard buttons) in Chinese like the rest of the program.
  for (const char* name : {"qtbase_zh_CN", "qtmultimedia_zh_CN"}) {
    auto* translator = new QTranslator(&app);
    if (translator->load(QLatin1String(name), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
      QCoreApplication::installTranslator(translator);
    else
      delete translator;
  }
  Fonts::installSubstitutions();
  QApplication::setFont(Fonts::song(9));
  QString error, notice;
  if (!DataFolder::ensure(&error, &notice)) {
    Dialogs::message(nullptr, QStringLiteral("数据文件夹无法使用，程序不能启动。\n") + error,
                     QStringLiteral("明尼苏达多相人格测定（MMPI）"), Dialogs::Icon::Critical);
    return 1;
  }
  if (!notice.isEmpty())
    Dialogs::message(nullptr, notice, QStringLiteral("明尼苏达多相人格测定（MMPI）"), Dialogs::Icon::Information);
  auto* splash = new frmmmpisplash();
  splash->setAttribute(Qt::WA_DeleteOnClose);
  splash->show();
  const int code = app.exec();
  delete WindowRegistry::mainWindow();
  return code;
}
