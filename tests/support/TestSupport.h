// Shared pieces of the tests: a private data folder, the dialog and desktop recorders.
#pragma once

#include "gui/kit/Desktop.h"
#include "gui/kit/Dialogs.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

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
