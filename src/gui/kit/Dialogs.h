// The one seam through which every window shows message boxes, the input box and file dialogs.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace Dialogs {

enum class Icon { None, Information, Warning, Critical, Question };

// A message box with an OK button only.
void message(QWidget* parent, const QString& text, const QString& title = {}, Icon icon = Icon::None);
// Which button of a Yes/No box Enter presses.
enum class Default { No, Yes };
// A Yes/No box; true for Yes. The default button is 否 unless the question says otherwise: a box
// whose 否 throws something away for good makes 是 the default.
bool confirm(QWidget* parent, const QString& text, const QString& title = {}, Default byDefault = Default::No);
// The input box: the typed text, or nothing when cancelled.
std::optional<QString> input(QWidget* parent, const QString& prompt, const QString& title = {},
                             const QString& initial = {});
// A box for a passphrase or password: what is typed is not shown; nothing when cancelled. The recorder
// answers from secretAnswers and records the prompt only, never the answer.
std::optional<QString> secret(QWidget* parent, const QString& prompt, const QString& title = {});
// File dialogs: the chosen path, or "" when cancelled. saveFile puts the filter the user chose (one of
// `filter`'s ";;"-separated entries) into *selectedFilter when given; a recorder leaves it as it was.
QString openFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
QString saveFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                 QString* selectedFilter = nullptr);
// The same for a window that checks the chosen name itself and says in its own words what is wrong
// with it: the save dialog asks no overwrite question, the open dialog accepts a name of a file that
// does not exist.
QString openFileUnchecked(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
QString saveFileUnchecked(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
QString existingDirectory(QWidget* parent, const QString& caption, const QString& dir);

// What a test installs instead of the real dialogs. Every call is recorded; answers come from the
// queues, and a dialog asked with an empty queue gets the default answer (OK / No / cancel / "").
struct Recorder {
  struct Call {
    QString kind;  // "message", "confirm", "input", "secret", "openFile", "saveFile", "directory"
    QString text;  // message text, prompt or caption
    QString title;
    Icon icon = Icon::None;
    bool yesIsDefault = false;  // confirm: Enter presses 是
    bool unchecked = false;     // openFile, saveFile: the window checks the name itself
  };
  QList<Call> calls;
  QList<bool> confirmAnswers;
  QList<std::optional<QString>> inputAnswers;
  QList<std::optional<QString>> secretAnswers;
  QStringList fileAnswers;  // for openFile, saveFile and existingDirectory alike
  // Run when a message is shown (a test may close windows or check state at that moment).
  std::function<void(const Call&)> onCall;

  QStringList messages() const;  // the texts of the message boxes, in order
  void clear() { calls.clear(); }
};

// Installs the recorder (nullptr restores the real dialogs). The recorder must outlive its use.
void installRecorder(Recorder* recorder);
Recorder* recorder();

}  // namespace Dialogs
