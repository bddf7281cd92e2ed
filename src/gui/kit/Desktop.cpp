// Production desktop calls over QDesktopServices and QProcess, or the test recorder.
#include "gui/kit/Desktop.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace Desktop {
namespace {
Recorder* g_recorder = nullptr;
}

void installRecorder(Recorder* r) { g_recorder = r; }

void openUrl(const QUrl& url) {
  if (g_recorder) {
    g_recorder->urls.append(url);
    return;
  }
  QDesktopServices::openUrl(url);
}

bool startProgram(const QString& program, const QStringList& arguments) {
  if (g_recorder) {
    g_recorder->programs.append((QStringList{program} + arguments).join(QLatin1Char(' ')));
    return g_recorder->programsStart;
  }
  return QProcess::startDetached(program, arguments);
}

QString findProgram(const QString& name) { return QStandardPaths::findExecutable(name); }

}  // namespace Desktop
