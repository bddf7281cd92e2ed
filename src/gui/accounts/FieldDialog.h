// A small dialog of a few typed fields (names, passwords, a role), checked when 确定 is pressed: a
// fault is said in the dialog itself and the dialog stays open; Enter presses 确定, Esc cancels.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class FieldDialog : public QDialog {
  Q_OBJECT

 public:
  struct Field {
    QString label;
    bool secret = false;  // typed without echo
    QString initial;
  };
  // withRole: a choice of the three roles below the fields.
  FieldDialog(QWidget* parent, const QString& title, const QString& prompt, const QList<Field>& fields,
              bool withRole = false);

  QString text(int field) const;
  QList<QLineEdit*> Text1;      // the fields, in order ("Text1_0", "Text1_1", …)
  QComboBox* Combo1 = nullptr;  // the role, when asked
  QLabel* Label1;               // the prompt
  QLabel* Label2;               // what is wrong with the last try
  QPushButton* Command1;        // 确定
  QPushButton* Command2;        // 取消
  // Checks and does the work; false with the message to show (the dialog stays open).
  std::function<bool(FieldDialog& dialog, QString* error)> onAccept;

  void accept() override;
};
