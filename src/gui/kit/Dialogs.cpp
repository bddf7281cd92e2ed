// Production dialogs over QMessageBox, QInputDialog and QFileDialog, or the test recorder.
#include "gui/kit/Dialogs.h"

#include "gui/kit/Controls.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QGridLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPushButton>

namespace Dialogs {
namespace {
Recorder* g_recorder = nullptr;

QString titleOr(const QString& title) { return title.isEmpty() ? QStringLiteral("提示") : title; }

// A box with a short text is narrow, and the window manager then cuts even a two-character title to
// "…": the box is made at least as wide as its title needs.
void fitTitle(QMessageBox& box) {
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
    grid->addItem(new QSpacerItem(titleBarWidth(box.windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

Recorder::Call record(Recorder::Call call) {
  g_recorder->calls.append(call);
  if (g_recorder->onCall) g_recorder->onCall(call);
  return call;
}

QString nextFile() { return g_recorder->fileAnswers.isEmpty() ? QString() : g_recorder->fileAnswers.takeFirst(); }
}  // namespace

void installRecorder(Recorder* r) { g_recorder = r; }
Recorder* recorder() { return g_recorder; }

QStringList Recorder::messages() const {
  QStringList out;
  for (const Call& c : calls)
    if (c.kind == QLatin1String("message")) out << c.text;
  return out;
}

void message(QWidget* parent, const QString& text, const QString& title, Icon icon) {
  if (g_recorder) {
    record({QStringLiteral("message"), text, title, icon});
    return;
  }
  QMessageBox box(parent);
  box.setWindowTitle(titleOr(title));
  box.setText(text);
  switch (icon) {
    case Icon::Information:
      box.setIcon(QMessageBox::Information);
      break;
    case Icon::Warning:
      box.setIcon(QMessageBox::Warning);
      break;
    case Icon::Critical:
      box.setIcon(QMessageBox::Critical);
      break;
    case Icon::Question:
      box.setIcon(QMessageBox::Question);
      break;
    case Icon::None:
      break;
  }
  box.setStandardButtons(QMessageBox::Ok);
  box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
  fitTitle(box);
  box.exec();
}

bool confirm(QWidget* parent, const QString& text, const QString& title, Default byDefault) {
  if (g_recorder) {
    Recorder::Call call{QStringLiteral("confirm"), text, title, Icon::Question};
    call.yesIsDefault = byDefault == Default::Yes;
    record(call);
    return g_recorder->confirmAnswers.isEmpty() ? false : g_recorder->confirmAnswers.takeFirst();
  }
  QMessageBox box(QMessageBox::Question, titleOr(title), text, QMessageBox::Yes | QMessageBox::No, parent);
  box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
  box.button(QMessageBox::No)->setText(QStringLiteral("否"));
  box.setDefaultButton(byDefault == Default::Yes ? QMessageBox::Yes : QMessageBox::No);
  fitTitle(box);
  return box.exec() == QMessageBox::Yes;
}

std::optional<QString> input(QWidget* parent, const QString& prompt, const QString& title, const QString& initial) {
  if (g_recorder) {
    record({QStringLiteral("input"), prompt, title});
    return g_recorder->inputAnswers.isEmpty() ? std::nullopt : g_recorder->inputAnswers.takeFirst();
  }
  QInputDialog dialog(parent);
  dialog.setWindowTitle(titleOr(title));
  dialog.setLabelText(prompt);
  dialog.setTextValue(initial);
  dialog.setOkButtonText(QStringLiteral("确定"));
  dialog.setCancelButtonText(QStringLiteral("取消"));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.textValue();
}

std::optional<QString> secret(QWidget* parent, const QString& prompt, const QString& title) {
  if (g_recorder) {
    record({QStringLiteral("secret"), prompt, title});
    return g_recorder->secretAnswers.isEmpty() ? std::nullopt : g_recorder->secretAnswers.takeFirst();
  }
  QInputDialog dialog(parent);
  dialog.setWindowTitle(titleOr(title));
  dialog.setLabelText(prompt);
  dialog.setTextEchoMode(QLineEdit::Password);
  dialog.setOkButtonText(QStringLiteral("确定"));
  dialog.setCancelButtonText(QStringLiteral("取消"));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.textValue();
}

namespace {
// Icons and type names from a file's name and kind alone. Qt's own provider reads the first bytes of
// every file a dialog lists to tell its type; opening and closing a database file this process has
// open drops every lock the engine holds on it (the system keeps such locks per process and file),
// and another program may then take the records' write-ahead log away while this one writes to it.
class NameOnlyIcons : public QFileIconProvider {
 public:
  QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }
  QIcon icon(const QFileInfo& info) const override {
    return QFileIconProvider::icon(info.isDir() ? QFileIconProvider::Folder : QFileIconProvider::File);
  }
  QString type(const QFileInfo& info) const override {
    if (info.isDir()) return QFileIconProvider::type(info);
    return QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension).comment();
  }
};

// Qt's own dialog, never the desktop's, which may read the files it lists in this process too.
enum class FileMode { Open, OpenAny, Save, SaveAny, Directory };
QString fileDialog(FileMode mode, QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                   QString* selectedFilter = nullptr) {
  const bool save = mode == FileMode::Save || mode == FileMode::SaveAny;
  if (g_recorder) {
    Recorder::Call call{mode == FileMode::Directory ? QStringLiteral("directory")
                        : save                      ? QStringLiteral("saveFile")
                                                    : QStringLiteral("openFile"),
                        caption, mode == FileMode::Directory ? QString() : filter};
    call.unchecked = mode == FileMode::OpenAny || mode == FileMode::SaveAny;
    record(call);
    return nextFile();
  }
  static NameOnlyIcons icons;
  QFileDialog dialog(parent, caption, dir, filter);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setIconProvider(&icons);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  switch (mode) {
    case FileMode::Open:
      dialog.setFileMode(QFileDialog::ExistingFile);
      break;
    case FileMode::Directory:
      dialog.setFileMode(QFileDialog::Directory);
      dialog.setOption(QFileDialog::ShowDirsOnly);
      break;
    case FileMode::OpenAny:
    case FileMode::SaveAny:
      // Any name is taken as typed, without the dialog's own questions; the window's check then
      // says what is wrong with it.
      dialog.setFileMode(QFileDialog::AnyFile);
      dialog.setOption(QFileDialog::DontConfirmOverwrite);
      break;
    case FileMode::Save:
      dialog.setFileMode(QFileDialog::AnyFile);
      break;
  }
  if (selectedFilter && !selectedFilter->isEmpty()) dialog.selectNameFilter(*selectedFilter);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  if (selectedFilter) *selectedFilter = dialog.selectedNameFilter();
  return dialog.selectedFiles().constFirst();
}
}  // namespace

QString openFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
  return fileDialog(FileMode::Open, parent, caption, dir, filter);
}

QString saveFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                 QString* selectedFilter) {
  return fileDialog(FileMode::Save, parent, caption, dir, filter, selectedFilter);
}

QString openFileUnchecked(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
  return fileDialog(FileMode::OpenAny, parent, caption, dir, filter);
}

QString saveFileUnchecked(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
  return fileDialog(FileMode::SaveAny, parent, caption, dir, filter);
}

QString existingDirectory(QWidget* parent, const QString& caption, const QString& dir) {
  return fileDialog(FileMode::Directory, parent, caption, dir, {});
}

}  // namespace Dialogs
