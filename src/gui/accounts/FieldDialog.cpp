// The fields, the role choice and the check on 确定.
#include "gui/accounts/FieldDialog.h"

#include "core/accounts/Operator.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Builds an application-modal form from a list of fields and leaves the checking to the caller's
// onAccept. The constructor fills Text1 in the order of that list, so a field's position there is
// also the index for text(). Pressing Command1 runs accept(), which closes the dialog only if
// onAccept is unset or returns true; otherwise the message goes to Label2 and the typed values can
// be corrected.
FieldDialog::FieldDialog(QWidget* parent, const QString& title, const QString& prompt, const QList<Field>& fields,
                         bool withRole)
    : QDialog(parent) {
  setObjectName(QStringLiteral("FieldDialog"));
  setWindowTitle(title);
  setWindowModality(Qt::ApplicationModal);
  auto* column = new QVBoxLayout(this);
  Label1 = new QLabel(prompt, this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setWordWrap(true);
  column->addWidget(Label1);
  auto* form = new QFormLayout();
  for (int i = 0; i < fields.size(); ++i) {
    auto* e = new QLineEdit(fields[i].initial, this);
    e->setObjectName(QStringLiteral("Text1_%1").arg(i));
    if (fields[i].secret) e->setEchoMode(QLineEdit::Password);
    form->addRow(fields[i].label, e);
    Text1.append(e);
  }
  if (withRole) {
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    // Each item carries its role as an int in the item data, so the choice can be read without
    // relying on the shown name or the position.
    for (Accounts::Role r : {Accounts::Role::Counsellor, Accounts::Role::Clerk, Accounts::Role::Administrator})
      Combo1->addItem(Accounts::roleName(r), int(r));
    form->addRow(QStringLiteral("角色："), Combo1);
  }
  column->addLayout(form);
  Label2 = new QLabel(this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setWordWrap(true);
  QPalette red = Label2->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  Label2->setPalette(red);
  column->addWidget(Label2);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  Command1 = new QPushButton(QStringLiteral("确  定"), this);
  Command1->setObjectName(QStringLiteral("Command1"));
  Command1->setDefault(true);
  Command2 = new QPushButton(QStringLiteral("取  消"), this);
  Command2->setObjectName(QStringLiteral("Command2"));
  buttons->addWidget(Command1);
  buttons->addWidget(Command2);
  column->addLayout(buttons);
  connect(Command1, &QPushButton::clicked, this, &FieldDialog::accept);
  connect(Command2, &QPushButton::clicked, this, &FieldDialog::reject);
  setMinimumWidth(360);
  // The first empty field takes the keyboard.
  for (QLineEdit* e : Text1)
    if (e->text().isEmpty()) {
      e->setFocus();
      break;
    }
}

// value() yields a null pointer for an index outside the list, so with two fields text(2) returns
// an empty string instead of reading past the end.
QString FieldDialog::text(int field) const { return Text1.value(field) ? Text1[field]->text() : QString(); }

void FieldDialog::accept() {
  QString error;
  if (onAccept && !onAccept(*this, &error)) {
    Label2->setText(error);
    // A wrong password is typed again from the start.
    for (QLineEdit* e : Text1)
      if (e->echoMode() == QLineEdit::Password) e->clear();
    // A separate pass, because the first must clear every password field while this one stops at
    // the first of them to place the cursor.
    for (QLineEdit* e : Text1)
      if (e->echoMode() == QLineEdit::Password) {
        e->setFocus();
        break;
      }
    return;
  }
  // The base call ends the dialog with the Accepted result; an unqualified accept() would call
  // this override again.
  QDialog::accept();
}
