// Data-management window: choose the other database file of an export or import, new or existing.
#include "gui/datamgmt/frmmmpi14.h"
#include "gui/kit/Controls.h"

#include "core/print/Fonts.h"
#include "core/store/Server.h"
#include "core/transfer/Transfer.h"
#include "core/transfer/TransferState.h"
#include "gui/datamgmt/frmmmpi15.h"
#include "gui/datamgmt/frmmmpi16.h"
#include "gui/kit/Dialogs.h"
#include "gui/kit/Layout.h"
#include "gui/kit/WindowRegistry.h"

#include <QFileInfo>
#include <QPushButton>

namespace {
const QString kFilter = QStringLiteral("*.db");
}

frmmmpi14::frmmmpi14() {
  setObjectName(QStringLiteral("frmmmpi14"));
  setWindowTitle(QStringLiteral("明尼苏达多相人格测定数据管理"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  // One row more than the two file buttons: the server button below them.
  setFixedSize(twips(4800), twips(2400));

  Command1 = makeButton(this, "Command1", QStringLiteral("新 建"), twipsRect(600, 600, 1455, 495));
  Command2 = makeButton(this, "Command2", QStringLiteral("打 开"), twipsRect(2745, 600, 1455, 495));
  Command3 = makeButton(this, "Command3", QStringLiteral("服务器上的表…"), twipsRect(600, 1320, 3600, 495));
  for (QPushButton* b : {Command1, Command2, Command3}) b->setFont(Fonts::song(10.5));
  connect(Command1, &QPushButton::clicked, this, &frmmmpi14::createFile);
  connect(Command2, &QPushButton::clicked, this, &frmmmpi14::openFile);
  connect(Command3, &QPushButton::clicked, this, &frmmmpi14::openServer);
  CenterForm(this);
}

bool frmmmpi14::refusedAsOwn(const QString& name) {
  const QString why = Transfer::ownFileRefusal(name);
  if (why.isEmpty()) return false;
  Dialogs::message(this, why, {}, Dialogs::Icon::Warning);
  return true;
}

void frmmmpi14::createFile() {
  if (TransferState().direction == QLatin1String("import")) {
    Dialogs::message(this, QStringLiteral("导入数据需要一个已有的数据库文件，请按“打 开”选择它。"));
    return;
  }
  const QString name = Dialogs::saveFileUnchecked(this, QStringLiteral("新建数据库文件"), {}, kFilter);
  if (name.isEmpty()) return;
  if (QFileInfo::exists(name)) {
    Dialogs::message(this, QStringLiteral("文件已存在，请输入新文件名！"));
    return;
  }
  if (refusedAsOwn(name)) return;
  TransferState().file_mode = QStringLiteral("create");
  TransferState().other_db_path = name;
  WindowRegistry::open<frmmmpi15>();
  close();
}

void frmmmpi14::openFile() {
  const QString name = Dialogs::openFileUnchecked(this, QStringLiteral("打开数据库文件"), {}, kFilter);
  if (name.isEmpty()) return;
  if (!QFileInfo::exists(name)) {
    Dialogs::message(this, QStringLiteral("文件不存在，请打开已存在的文件！"));
    return;
  }
  if (refusedAsOwn(name)) return;
  TransferState().file_mode = QStringLiteral("open");
  TransferState().other_db_path = name;
  WindowRegistry::open<frmmmpi16>();
  close();
}

void frmmmpi14::openServer() {
  // The server in use is offered first; its tables are listed like a file's.
  const std::optional<QString> url =
      Dialogs::input(this, QStringLiteral("数据库服务器的连接地址（postgresql://用户@主机/数据库）："),
                     QStringLiteral("服务器上的表"), Server::url());
  if (!url || url->trimmed().isEmpty()) return;
  QString error;
  if (!Server::parse(url->trimmed(), &error)) {
    Dialogs::message(this, error);
    return;
  }
  TransferState().file_mode = QStringLiteral("open");
  TransferState().other_db_path = url->trimmed();
  WindowRegistry::open<frmmmpi16>();
  close();
}
