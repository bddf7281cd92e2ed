// Table window: pick a table of the chosen file whose structure fits the records, or create one.
#include "gui/datamgmt/frmmmpi16.h"

#include "core/print/Fonts.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/Server.h"
#include "core/transfer/Transfer.h"
#include "core/transfer/TransferState.h"
#include "gui/datamgmt/frmmmpi15.h"
#include "gui/kit/Controls.h"
#include "gui/kit/Dialogs.h"
#include "gui/kit/Layout.h"
#include "gui/kit/WindowRegistry.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

frmmmpi16::frmmmpi16() {
  setObjectName(QStringLiteral("frmmmpi16"));
  setWindowTitle(QStringLiteral("明尼苏达多相人格测定数据表处理"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(twips(9645), twips(6810));

  Frame1 = new QGroupBox(QStringLiteral("数据表名"), this);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  Frame1->setGeometry(twipsRect(180, 180, 9195, 5475));
  List1 = new QListWidget(Frame1);
  List1->setObjectName(QStringLiteral("List1"));
  List1->setGeometry(twipsRect(300, 420, 8595, 4740));
  List1->setSelectionMode(QAbstractItemView::SingleSelection);
  auto button = [this](const char* name, const QString& caption, QRect place) {
    QPushButton* b = makeButton(this, name, caption, place);
    b->setFont(Fonts::song(9));
    return b;
  };
  Command1 = button("Command1", QStringLiteral("打 开"), twipsRect(2400, 6000, 1215, 375));
  Command3 = button("Command3", QStringLiteral("创建新表"), twipsRect(4080, 6000, 1215, 375));
  Command2 = button("Command2", QStringLiteral("关 闭"), twipsRect(5640, 6000, 1215, 375));
  connect(Command1, &QPushButton::clicked, this, &frmmmpi16::openTable);
  connect(List1, &QListWidget::itemDoubleClicked, this, &frmmmpi16::openTable);
  connect(Command3, &QPushButton::clicked, this, &frmmmpi16::createTable);
  connect(Command2, &QPushButton::clicked, this, [this] {
    WindowRegistry::bringMainToFront();
    close();
  });

  QString error;
  records_ = Db::open(DataFolder::recordsDb(), Db::Kind::Ours, &error);
  path_ = TransferState().other_db_path;
  // A server is named without the password its URL may carry.
  const auto server = Server::isUrl(path_) ? Server::parse(path_) : std::nullopt;
  setWindowTitle(server ? QStringLiteral("数据库服务器 ") + server->display() : path_);
  List1->clear();
  CenterForm(this);
  if (records_.isValid()) other_ = Transfer::openOther(path_, &error);
  if (!records_.isValid() || !other_.isValid()) {
    Dialogs::message(this, error, {}, Dialogs::Icon::Warning);
    // Nothing to choose from: back to the main window once this one is up.
    QTimer::singleShot(0, this, [this] {
      WindowRegistry::bringMainToFront();
      close();
    });
    return;
  }
  List1->addItems(Transfer::listedTables(other_));
}

frmmmpi16::~frmmmpi16() { release(); }

void frmmmpi16::closeEvent(QCloseEvent* event) {
  release();
  event->accept();
}

void frmmmpi16::release() {
  records_ = QSqlDatabase();
  other_ = QSqlDatabase();
  // The transfer window goes on with the same file.
  if (!handedOver_) Transfer::releaseFile(path_);
  path_.clear();
}

void frmmmpi16::openTable() {
  const QListWidgetItem* item = List1->currentItem();
  const QString table = item && item->isSelected() ? item->text() : QString();
  switch (Transfer::StructureMatches(records_, QStringLiteral("user"), other_, table)) {
    case Transfer::Structure::Unreadable:
      Dialogs::message(this, QStringLiteral("数据表打开错误！"));
      return;
    case Transfer::Structure::Differs:
      Dialogs::message(this, QStringLiteral("结构不符！"));
      return;
    case Transfer::Structure::Matches:
      break;
  }
  TransferState().other_table = table;
  handedOver_ = true;
  WindowRegistry::open<frmmmpi15>();
  close();
}

void frmmmpi16::createTable() {
  const std::optional<QString> name =
      Dialogs::input(this, QStringLiteral("输入新表名："), QStringLiteral("输入新表名"));
  QString error;
  if (!name || !Transfer::CopyStructure(other_, *name, &error)) {
    Dialogs::message(this, QStringLiteral("创建新表错误！"));
    return;
  }
  List1->addItem(*name);
}
