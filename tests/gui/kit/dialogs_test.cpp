// The real file dialogs behind the seam: a window that checks a name itself gets it without the
// dialog's own questions, so the window's message is the only one the user sees; and a dialog
// showing the data folder leaves the records database's locks alone.
#include "gui/kit/Dialogs.h"

#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

namespace {
// Runs a file dialog, chooses `name` in it and accepts; every message box the dialog raises on its
// own is noted and dismissed.
struct DialogRun {
  QString result;
  QStringList boxes;
};

DialogRun choose(const std::function<QString()>& show, const QString& name) {
  DialogRun run;
  int tries = 0;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      run.boxes << box->text();
      box->reject();
    } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
      // Chosen again while the dialog stays, in case it was not ready for the name; given up only
      // when it keeps refusing.
      if (++tries > 500) {
        dialog->reject();
        return;
      }
      // Typed into the name box, as the user does (selectFile leaves a focused box alone).
      if (auto* box = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) box->setText(name);
      // As the 保存 or 打开 button does; queued, so that a box it raises is seen by the next poll.
      QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    }
  });
  poll.start();
  run.result = show();
  return run;
}
}  // namespace

TEST(FileDialogs, UncheckedDialogsTakeTheNameWithoutAsking) {
  QTemporaryDir dir;
  const QString existing = dir.filePath(QStringLiteral("there.db"));
  const QString missing = dir.filePath(QStringLiteral("missing.db"));
  QFile f(existing);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  const QString filter = QStringLiteral("*.db");

  const DialogRun save =
      choose([&] { return Dialogs::saveFileUnchecked(nullptr, QStringLiteral("新建数据库文件"), dir.path(), filter); },
             existing);
  EXPECT_EQ(save.result, existing);
  EXPECT_TRUE(save.boxes.isEmpty()) << save.boxes.join(QLatin1Char('|')).toStdString();

  const DialogRun open =
      choose([&] { return Dialogs::openFileUnchecked(nullptr, QStringLiteral("打开数据库文件"), dir.path(), filter); },
             missing);
  EXPECT_EQ(open.result, missing);
  EXPECT_TRUE(open.boxes.isEmpty()) << open.boxes.join(QLatin1Char('|')).toStdString();
}

namespace {
// What another program reads from the records database: the number of records.
QString countElsewhere() {
  QProcess sqlite;
  sqlite.start(QStringLiteral("sqlite3"),
               {DataFolder::file(QStringLiteral("testdb.db")), QStringLiteral("SELECT count(*) FROM user")});
  EXPECT_TRUE(sqlite.waitForFinished(30000));
  EXPECT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();
  return QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
}

// Shows the dialog in the folder and cancels it once every entry it lists has been drawn (the icon
// and the type of each asked for, as painting the list does).
void browse(const std::function<QString()>& show) {
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    for (auto* view : dialog->findChildren<QAbstractItemView*>()) {
      QAbstractItemModel* m = view->model();
      if (!m) continue;
      const QModelIndex root = view->rootIndex();
      for (int r = 0; r < m->rowCount(root); ++r)
        for (int c = 0; c < m->columnCount(root); ++c) {
          m->data(m->index(r, c, root), Qt::DecorationRole);
          m->data(m->index(r, c, root), Qt::DisplayRole);
        }
      if (view->objectName() == QLatin1String("listView") && m->rowCount(root) >= 2) dialog->reject();
    }
  });
  poll.start();
  show();
}
}  // namespace

TEST(FileDialogs, ShowingTheDataFolderLeavesTheRecordsDatabaseLocked) {
  TestDataFolder folder;
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  ASSERT_TRUE(db.isValid());
  const QString dir = folder.path(), filter = QStringLiteral("*.db");
  const QList<std::pair<const char*, std::function<QString()>>> dialogs{
      {"openFile", [&] { return Dialogs::openFile(nullptr, QStringLiteral("打开"), dir, filter); }},
      {"saveFile", [&] { return Dialogs::saveFile(nullptr, QStringLiteral("保存"), dir, filter); }},
      {"openFileUnchecked", [&] { return Dialogs::openFileUnchecked(nullptr, QStringLiteral("打开"), dir, filter); }},
      {"saveFileUnchecked", [&] { return Dialogs::saveFileUnchecked(nullptr, QStringLiteral("新建"), dir, filter); }},
  };
  int records = 0;
  for (const auto& [name, show] : dialogs) {
    SCOPED_TRACE(name);
    browse(show);
    // Another program reads and lets go: the write-ahead log must stay, this program still holding it.
    EXPECT_EQ(countElsewhere(), QString::number(records));
    EXPECT_TRUE(QFileInfo::exists(DataFolder::file(QStringLiteral("testdb.db-wal"))));
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO \"user\" (\"姓名\") VALUES ('甲')")));
    ++records;
    // What this program writes afterwards is what the other program reads.
    EXPECT_EQ(countElsewhere(), QString::number(records));
  }
}
