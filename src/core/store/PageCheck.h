// The full page check of the data folder's databases on a thread of its own, so that a start does not
// wait for it: each file is read there on a connection of that thread, opened and closed by it alone.
#pragma once

#include <QMutex>
#include <QStringList>
#include <QThread>

struct sqlite3;

class PageCheck : public QThread {
  Q_OBJECT
 public:
  // The records database and the scoring key, as DataFolder names them.
  PageCheck(const QString& recordsDb, const QString& keyDb, QObject* parent = nullptr);
  // Stops a check still running and waits for the thread.
  ~PageCheck() override;
  void stop();

 signals:
  // A file was found damaged: the message names it and the way out. Sent from the check's thread.
  void damaged(const QString& message);

 protected:
  void run() override;

 private:
  QString recordsDb_, keyDb_;
  QMutex mutex_;
  sqlite3* running_ = nullptr;  // the connection whose check is under way, for stop()
  bool stopped_ = false;
};
