// quick_check on a read-only connection named for this thread; stop() interrupts the statement.
#include "core/store/PageCheck.h"

#include "core/store/Database.h"
#include "core/store/Schema.h"

#include <sqlite3.h>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSqlDatabase>
#include <QUuid>

PageCheck::PageCheck(const QString& recordsDb, const QString& keyDb, QObject* parent)
    : QThread(parent), recordsDb_(recordsDb), keyDb_(keyDb) {}

PageCheck::~PageCheck() {
  stop();
  wait();
}

void PageCheck::stop() {
  QMutexLocker lock(&mutex_);
  stopped_ = true;
  if (running_) sqlite3_interrupt(running_);
}

void PageCheck::run() {
  for (const auto& [path, records] : {std::pair{recordsDb_, true}, std::pair{keyDb_, false}}) {
    const QString connection = QStringLiteral("page-check:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString message;
    bool interrupted = false;
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
      db.setDatabaseName(path);
      db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
      if (db.open()) {
        {
          QMutexLocker lock(&mutex_);
          running_ = stopped_ ? nullptr : Db::fileHandle(db);
          interrupted = stopped_;
        }
        if (!interrupted && !Schema::checkIntact(db, QFileInfo(path).fileName(), records, &message)) {
          QMutexLocker lock(&mutex_);
          interrupted = stopped_;
        }
        QMutexLocker lock(&mutex_);
        running_ = nullptr;
      }
      db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    if (interrupted) return;
    if (!message.isEmpty()) emit damaged(message);
  }
}
