// Shared pieces of the tests: a private data folder, the dialog and desktop recorders.
#pragma once

#include "gui/kit/Desktop.h"
#include "gui/kit/Dialogs.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <string>

// A data folder of its own in a temporary directory, filled from the shipped data set.
class TestDataFolder {
 public:
  TestDataFolder();
  ~TestDataFolder();
  QString path() const { return dir_.path(); }
  QString file(const QString& name) const;

 private:
  QTemporaryDir dir_;
};

// Installs the dialog recorder for the life of the object.
struct ScriptedDialogs : Dialogs::Recorder {
  ScriptedDialogs() { Dialogs::installRecorder(this); }
  ~ScriptedDialogs() { Dialogs::installRecorder(nullptr); }
};

// Installs the desktop recorder for the life of the object.
struct RecordedDesktop : Desktop::Recorder {
  RecordedDesktop() { Desktop::installRecorder(this); }
  ~RecordedDesktop() { Desktop::installRecorder(nullptr); }
};

// The command-line tool of this build, run to its end.
struct ToolRun {
  int exitCode = -1;  // -1 when it crashed or did not finish
  QByteArray out, err;
};
ToolRun runTool(const QStringList& arguments, const QByteArray& input = {});
// The same with these "NAME=value" entries added to (or replacing) the environment.
ToolRun runToolWith(const QStringList& environment, const QStringList& arguments, const QByteArray& input = {});

// The answer sheet as another connection reads it from the file (what a restarted program would
// see): one character an item, '1' 是, '2' 否, '0' no answer.
QByteArray answersOnDisk();

// Lets queued events (deferred deletes, timers due now) run.
void processEvents(int times = 3);

// The throwaway PostgreSQL cluster the test run starts (scripts/pg-cluster, a CTest fixture).
namespace TestServer {
// The URL of its database "mmpi"; a failed assertion (never a skip) when the run has no server.
QString url();
// A new empty database on it, and its URL; dropped again by dropDatabase.
QString createDatabase();
void dropDatabase(const QString& url);
// The cluster's folder (its socket, its password file, its server log).
QString folder();
}  // namespace TestServer

// A second throwaway cluster of one test's own, which it may stop and start again (a server lost
// in the middle of a test) without touching the tests that share the run's cluster.
class PrivateCluster {
 public:
  PrivateCluster();
  ~PrivateCluster();
  QString url() const { return url_; }
  bool stop();
  bool start();

 private:
  bool script(const QString& action);
  QTemporaryDir dir_;
  QString url_;
};

enum class StoreKind { Files, Server };
std::string storeKindName(const testing::TestParamInfo<StoreKind>& info);

// A store of its own for one test: a private data folder, and for Server a new empty database that
// the program uses in place of the folder's files.
class TestStore {
 public:
  explicit TestStore(StoreKind kind);
  // The store on a private cluster's database (a server that the test stops and starts).
  explicit TestStore(const PrivateCluster& cluster);
  ~TestStore();
  TestStore(const TestStore&) = delete;
  TestStore& operator=(const TestStore&) = delete;
  StoreKind kind() const { return kind_; }
  QString url() const { return url_; }  // "" for the files
  QString path() const { return folder_->path(); }
  QString file(const QString& name) const { return folder_->file(name); }

 private:
  StoreKind kind_;
  QString url_;
  bool ownDatabase_ = false;  // made for this store on the run's cluster, and dropped with it
  std::unique_ptr<TestDataFolder> folder_;
};
