// The login window: its three forms and what each does with the typed name and password.
#include "gui/accounts/frmmmpiLogin.h"

#include "core/login/AccountStore.h"
#include "core/print/Fonts.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmmmpiLogin::frmmmpiLogin(Mode mode, QWidget* parent) : QDialog(parent), mode_(mode) {
  setObjectName(QStringLiteral("frmmmpiLogin"));
  setWindowTitle(mode == Mode::FirstStart ? QStringLiteral("建立管理员账户")
                 : mode == Mode::Lock     ? QStringLiteral("已锁定")
                                          : QStringLiteral("登录"));
  setWindowModality(Qt::ApplicationModal);
  if (mode == Mode::Lock)
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  else
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

  // The form in a box of its own, centred: on the lock the window fills the screen around it.
  auto* outer = new QVBoxLayout(this);
  auto* box = new QWidget(this);
  box->setObjectName(QStringLiteral("box"));
  box->setMaximumWidth(460);
  auto* row = new QHBoxLayout();
  row->addStretch();
  row->addWidget(box);
  row->addStretch();
  outer->addStretch();
  outer->addLayout(row);
  outer->addStretch();

  auto* column = new QVBoxLayout(box);
  Label1 = new QLabel(QStringLiteral("明尼苏达多相人格测定（MMPI）"), box);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setFont(Fonts::kai(15, true));
  Label1->setAlignment(Qt::AlignCenter);
  column->addWidget(Label1);
  const QString signedIn = Accounts::current().name;
  Label2 = new QLabel(
      mode == Mode::FirstStart
          ? QStringLiteral("首次使用：请建立管理员账户。管理员可以添加其他操作员的账户。密码至少 %1 个字符。")
                .arg(Accounts::kMinPasswordLength)
      : mode == Mode::Lock
          ? QStringLiteral("长时间没有操作，程序已锁定，打开的窗口都保持原样。请当前操作员（%1）或管理员输入密码解锁。")
                .arg(signedIn)
          : QStringLiteral("请输入用户名和密码。"),
      box);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setWordWrap(true);
  column->addWidget(Label2);
  auto* form = form_ = new QFormLayout();
  Text1 = new QLineEdit(mode == Mode::Lock ? signedIn : QString(), box);
  Text1->setObjectName(QStringLiteral("Text1"));
  Text1->setMaxLength(Accounts::kMaxNameLength);
  Text2 = new QLineEdit(box);
  Text2->setObjectName(QStringLiteral("Text2"));
  Text2->setEchoMode(QLineEdit::Password);
  Text3 = new QLineEdit(box);
  Text3->setObjectName(QStringLiteral("Text3"));
  Text3->setEchoMode(QLineEdit::Password);
  form->addRow(mode == Mode::FirstStart ? QStringLiteral("管理员用户名：") : QStringLiteral("用户名："), Text1);
  form->addRow(QStringLiteral("密码："), Text2);
  if (mode == Mode::FirstStart)
    form->addRow(QStringLiteral("再输入一次密码："), Text3);
  else
    Text3->hide();
  column->addLayout(form);
  Label3 = new QLabel(box);
  Label3->setObjectName(QStringLiteral("Label3"));
  Label3->setWordWrap(true);
  QPalette red = Label3->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  Label3->setPalette(red);
  column->addWidget(Label3);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  Command1 = new QPushButton(mode == Mode::FirstStart ? QStringLiteral("建  立")
                             : mode == Mode::Lock     ? QStringLiteral("解  锁")
                                                      : QStringLiteral("登  录"),
                             box);
  Command1->setObjectName(QStringLiteral("Command1"));
  Command1->setDefault(true);
  Command2 = new QPushButton(QStringLiteral("退  出"), box);
  Command2->setObjectName(QStringLiteral("Command2"));
  Command2->setVisible(mode != Mode::Lock);
  buttons->addWidget(Command1);
  buttons->addWidget(Command2);
  column->addLayout(buttons);
  connect(Command1, &QPushButton::clicked, this, &frmmmpiLogin::accept);
  connect(Command2, &QPushButton::clicked, this, &frmmmpiLogin::reject);
  if (mode == Mode::Lock) {
    setMinimumSize(420, 220);
  } else {
    // A fixed border, as large as the form: no handle to resize by and no maximise button; the
    // window grows by itself when a refusal's reason appears.
    box->setMinimumWidth(380);
    outer->setSizeConstraint(QLayout::SetFixedSize);
  }
  (Text1->text().isEmpty() ? Text1 : Text2)->setFocus();
}

void frmmmpiLogin::refuse(const QString& why) {
  Label3->setText(why);
  Text2->clear();
  Text3->clear();
  Text2->setFocus();
}

void frmmmpiLogin::accept() {
  QString why;
  const QString name = Text1->text();
  switch (mode_) {
    case Mode::FirstStart:
      if (QString fault = Accounts::nameFault(name); !fault.isEmpty()) {
        Label3->setText(fault);
        Text1->setFocus();
        return;
      }
      if (QString fault = Accounts::passwordFault(Text2->text()); !fault.isEmpty()) return refuse(fault);
      if (Text2->text() != Text3->text()) return refuse(QStringLiteral("两次输入的密码不一致，请重新输入。"));
      // Made, even when its audit row could not be written (the store said why); refused when another
      // seat made the first account a moment before: then this one logs in as usual.
      if (!Accounts::createAdministrator(name, Text2->text(), &why) && Accounts::current().name != name) {
        if (Accounts::hasAccounts()) {
          mode_ = Mode::Login;
          setWindowTitle(QStringLiteral("登录"));
          Label2->setText(QStringLiteral("请输入用户名和密码。"));
          // The form of a login: no second password, the name any account's.
          if (auto* label = qobject_cast<QLabel*>(form_->labelForField(Text1)))
            label->setText(QStringLiteral("用户名："));
          if (QWidget* label = form_->labelForField(Text3)) label->hide();
          Text3->hide();
          Command1->setText(QStringLiteral("登  录"));
        }
        return refuse(why);
      }
      break;
    case Mode::Login:
      if (!Accounts::logIn(name, Text2->text(), &why)) return refuse(why);
      break;
    case Mode::Lock:
      if (!Accounts::unlock(name, Text2->text(), &why)) return refuse(why);
      break;
  }
  Text2->clear();
  Text3->clear();
  QDialog::accept();
}

void frmmmpiLogin::reject() {
  if (mode_ != Mode::Lock) QDialog::reject();
}

void frmmmpiLogin::closeEvent(QCloseEvent* event) {
  if (mode_ == Mode::Lock && result() != QDialog::Accepted) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}
