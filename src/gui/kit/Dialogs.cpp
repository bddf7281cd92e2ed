// Production dialogs over QMessageBox, QInputDialog and QFileDialog, or the test recorder.
#include "gui/kit/Dialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace Dialogs {
namespace {
Recorder* g_recorder = nullptr;

QString titleOr(const QString& title) { return title.isEmpty() ? QStringLiteral("提示") : title; }

Recorder::Call record(const QString& kind, const QString& text, const QString& title, Icon icon = Icon::None) {
  Recorder::Call call{kind, text, title, icon};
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
    record(QStringLiteral("message"), text, title, icon);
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
  box.exec();
}

bool confirm(QWidget* parent, const QString& text, const QString& title) {
  if (g_recorder) {
    record(QStringLiteral("confirm"), text, title, Icon::Question);
    return g_recorder->confirmAnswers.isEmpty() ? false : g_recorder->confirmAnswers.takeFirst();
  }
  QMessageBox box(QMessageBox::Question, titleOr(title), text, QMessageBox::Yes | QMessageBox::No, parent);
  box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
  box.button(QMessageBox::No)->setText(QStringLiteral("否"));
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

std::optional<QString> input(QWidget* parent, const QString& prompt, const QString& title, const QString& initial) {
  if (g_recorder) {
    record(QStringLiteral("input"), prompt, title);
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

QString openFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
  if (g_recorder) {
    record(QStringLiteral("openFile"), caption, filter);
    return nextFile();
  }
  return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString saveFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                 QString* selectedFilter) {
  if (g_recorder) {
    record(QStringLiteral("saveFile"), caption, filter);
    return nextFile();
  }
  return QFileDialog::getSaveFileName(parent, caption, dir, filter, selectedFilter);
}

QString existingDirectory(QWidget* parent, const QString& caption, const QString& dir) {
  if (g_recorder) {
    record(QStringLiteral("directory"), caption, {});
    return nextFile();
  }
  return QFileDialog::getExistingDirectory(parent, caption, dir);
}

}  // namespace Dialogs
