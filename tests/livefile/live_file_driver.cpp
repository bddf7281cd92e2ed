// The program of the live-file trial, on real widgets with Qt's own dialogs (no recorder): a group
// sitting served on the loopback address, and the import window opened through the file dialog of
// the data folder, first choosing the records database itself (the refusal is shown), then another
// file, whose rows it copies into the records one at a time until it is killed.
//   live_file_driver DATA_DIR OTHER_FILE PLACES
// Prints "sitting ID", "port N", "token NUMBER TOKEN" for each place, "box TEXT" for each message box
// shown, "ready" once the transfer window is open, then "copied NAME" after each row stored.
#include "core/store/DataFolder.h"
#include "core/transfer/TableModel.h"
#include "gui/datamgmt/Commands.h"
#include "gui/datamgmt/frmmmpi14.h"
#include "gui/datamgmt/frmmmpi15.h"
#include "gui/datamgmt/frmmmpi16.h"
#include "gui/kit/WindowRegistry.h"
#include "sitting/LiveSitting.h"
#include "sitting/SittingServer.h"
#include "sitting/SittingStore.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <cstdio>

namespace {
void say(const QString& line) {
  std::printf("%s\n", line.toUtf8().constData());
  std::fflush(stdout);
}

// Waits until the dialog lists the folder and every entry has been drawn (as the user sees it), then
// types the name and accepts. False while the list is not there yet.
bool choose(QFileDialog* dialog, const QString& name) {
  auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
  if (!view || !view->model() || view->model()->rowCount(view->rootIndex()) < 2) return false;
  QAbstractItemModel* m = view->model();
  for (int r = 0; r < m->rowCount(view->rootIndex()); ++r)
    for (int c = 0; c < m->columnCount(view->rootIndex()); ++c) {
      m->data(m->index(r, c, view->rootIndex()), Qt::DecorationRole);
      m->data(m->index(r, c, view->rootIndex()), Qt::DisplayRole);
    }
  dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(name);
  QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.size() != 3) {
    std::fputs("usage: live_file_driver DATA_DIR OTHER_FILE PLACES\n", stderr);
    return 2;
  }
  DataFolder::setPath(args[0]);
  QString error, notice;
  if (!DataFolder::ensure(&error, &notice)) {
    std::fprintf(stderr, "%s\n", error.toUtf8().constData());
    return 1;
  }
  const qint64 sitting =
      Sitting::Store::create(QStringLiteral("试验"), args[2].toInt(), QString(), QStringLiteral("王"), &error);
  std::unique_ptr<Sitting::Live> live = sitting ? Sitting::Live::open(sitting, &error) : nullptr;
  if (!live) {
    std::fprintf(stderr, "%s\n", error.toUtf8().constData());
    return 1;
  }
  Sitting::Server server(live.get());
  Sitting::Server::Limits limits;
  limits.perSecond = limits.burst = 100000;
  server.setLimits(limits);
  if (!server.start({QHostAddress(QHostAddress::LocalHost)}, 0, &error)) {
    std::fprintf(stderr, "%s\n", error.toUtf8().constData());
    return 1;
  }
  say(QStringLiteral("sitting %1").arg(sitting));
  say(QStringLiteral("port %1").arg(server.port()));
  for (const Sitting::Place& p : live->places())
    say(QStringLiteral("token %1 %2").arg(p.number).arg(live->placeToken(p.id)));

  const QString own = QDir(args[0]).filePath(QStringLiteral("testdb.db"));
  int dialogs = 0;        // file dialogs answered: the first is given the records database itself
  bool answered = false;  // the dialog up now has its answer
  bool copying = false;
  bool clicking = false;  // 打 开 is pressed and its press has not returned yet
  int next = 0;           // the source row copied next
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      say(QStringLiteral("box ") + QString(box->text()).replace(QLatin1Char('\n'), QLatin1Char(' ')));
      box->accept();
      return;
    }
    if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
      if (!answered && choose(dialog, dialogs == 0 ? own : args[1])) {
        answered = true;
        ++dialogs;
      }
      return;
    }
    answered = false;
    if (modal) return;
    if (!copying) {
      // Until the transfer window is open on the other file's table: the table window, the file
      // window, or the menu command again.
      if (auto* w16 = WindowRegistry::find<frmmmpi16>()) {
        const QList<QListWidgetItem*> found = w16->List1->findItems(QStringLiteral("archive"), Qt::MatchExactly);
        if (found.isEmpty()) {
          w16->Command2->click();
          return;
        }
        w16->List1->setCurrentItem(found.first());
        w16->Command1->click();
      } else if (auto* w14 = WindowRegistry::find<frmmmpi14>(); w14 && w14->isVisible()) {
        if (!clicking) {
          clicking = true;
          // Not pressed again until this press has returned: its file dialog and message box run
          // event loops of their own, in which this timer goes on polling.
          QTimer::singleShot(0, w14, [&clicking, w14] {
            w14->Command2->click();
            clicking = false;
          });
        }
      } else if (!WindowRegistry::find<frmmmpi15>()) {
        openTransfer(QStringLiteral("import"));
      }
      if (WindowRegistry::find<frmmmpi15>()) {
        copying = true;
        say(QStringLiteral("ready"));
      }
      return;
    }
    auto* w = WindowRegistry::find<frmmmpi15>();
    if (!w) return;
    auto* source = qobject_cast<TableModel*>(w->DBGrid1->model());
    auto* target = qobject_cast<TableModel*>(w->DBGrid2->model());
    if (!source || !target || next >= source->recordCount()) return;
    const int before = target->recordCount();
    w->DBGrid1->clearSelection();
    w->DBGrid1->selectRow(next);
    w->Command1->click();
    int name = 0;
    while (name < source->columnCount() &&
           source->headerData(name, Qt::Horizontal).toString() != QStringLiteral("姓名"))
      ++name;
    if (target->recordCount() == before + 1)
      say(QStringLiteral("copied ") + source->index(next, name).data().toString());
    ++next;
  });
  poll.start();
  return app.exec();
}
