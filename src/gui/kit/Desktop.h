// The seam for what the operating system opens: web pages, new mails, outside programs.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace Desktop {

// Opens a web page or a "mailto:" address with the user's program for it.
void openUrl(const QUrl& url);
// Starts an outside program detached; false when it cannot be started.
bool startProgram(const QString& program, const QStringList& arguments = {});
// Finds a program on PATH; "" when there is none.
QString findProgram(const QString& name);

struct Recorder {
  QList<QUrl> urls;
  QStringList programs;       // program followed by its arguments, joined by a space
  bool programsStart = true;  // what startProgram answers
};
void installRecorder(Recorder* recorder);  // nullptr restores the real desktop

}  // namespace Desktop
