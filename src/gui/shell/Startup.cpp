// Start-up order: fonts, data folder, then the splash, which loads the main window first.
#include "gui/shell/Startup.h"

#include "core/print/Fonts.h"
#include "core/store/DataFolder.h"
#include "core/store/PageCheck.h"
#include "core/store/Server.h"
#include "gui/accounts/Seat.h"
#include "gui/kit/Dialogs.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/shell/frmmmpisplash.h"

#include <QApplication>
#include <QInputDialog>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QTimer>
#include <QTranslator>
#include <memory>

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
  // A server that wants a password the password file does not hold asks for it once; it is kept for
  // this run only.
  Server::setPasswordPrompt([](const QString& server) -> std::optional<QString> {
    bool ok = false;
    const QString typed = QInputDialog::getText(nullptr, QStringLiteral("数据库密码"),
                                                QStringLiteral("数据库服务器 %1 的密码：").arg(server),
                                                QLineEdit::Password, QString(), &ok);
    if (!ok) return std::nullopt;
    return typed;
  });
  QString error, notice;
  if (!DataFolder::ensure(&error, &notice)) {
    Dialogs::message(nullptr,
                     (DataFolder::onServer() ? QStringLiteral("数据库无法使用，程序不能启动。\n")
                                             : QStringLiteral("数据文件夹无法使用，程序不能启动。\n")) +
                         error,
                     QStringLiteral("明尼苏达多相人格测定（MMPI）"), Dialogs::Icon::Critical);
    return 1;
  }
  if (!notice.isEmpty())
    Dialogs::message(nullptr, notice, QStringLiteral("明尼苏达多相人格测定（MMPI）"), Dialogs::Icon::Information);
  // The start read only what does not grow with the archive; every page is read once the first window
  // is up, and a damaged file is named as soon as it is found. Stopped and awaited before the end.
  std::unique_ptr<PageCheck> pageCheck;
  if (!DataFolder::onServer() && !DataFolder::fullyChecked()) {
    pageCheck = std::make_unique<PageCheck>(DataFolder::recordsDb(), DataFolder::keyDb());
    QObject::connect(
        pageCheck.get(), &PageCheck::damaged, &app,
        [](const QString& message) {
          Dialogs::message(nullptr, message, QStringLiteral("明尼苏达多相人格测定（MMPI）"), Dialogs::Icon::Critical);
        },
        Qt::QueuedConnection);
    QTimer::singleShot(0, pageCheck.get(), [check = pageCheck.get()] { check->start(QThread::LowPriority); });
  }
  // The operator signs in (or, on the first start, makes the administrator) before any window opens.
  switch (Seat::signInAtStart()) {
    case Seat::Start::SignedIn:
      break;
    case Seat::Start::Left:
      return 0;
    case Seat::Start::Failed:
      return 1;
  }
  Seat::install();
  auto* splash = new frmmmpisplash();
  splash->setAttribute(Qt::WA_DeleteOnClose);
  splash->show();
  const int code = app.exec();
  delete WindowRegistry::mainWindow();
  return code;
}
