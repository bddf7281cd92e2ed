// The real file dialogs behind the seam: a window that checks a name itself gets it without the
// dialog's own questions, so the window's message is the only one the user sees.
#include "gui/kit/Dialogs.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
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
