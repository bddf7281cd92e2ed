// Consent notice editor: shows the text in force and its version, saves a changed text as the next version.
#include "gui/session/frmmmpiNotice.h"

#include "core/print/Fonts.h"
#include "core/print/Twips.h"
#include "core/rights/NoticeEdit.h"
#include "core/session/Consent.h"
#include "gui/kit/Controls.h"
#include "gui/kit/Dialogs.h"
#include "gui/kit/Layout.h"
#include "gui/kit/RightGuard.h"
#include "gui/session/Commands.h"

#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>

namespace {
const QString kTitle = QStringLiteral("知情同意书");
}

frmmmpiNotice::frmmmpiNotice() {
  setObjectName(QStringLiteral("frmmmpiNotice"));
  setWindowTitle(kTitle);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setFixedSize(twips(8400), twips(6600));

  Label1 = makeLabel(this, "Label1", QString(), Fonts::song(10), twipsRect(360, 120, 7680, 360));

  Text1 = new QPlainTextEdit(this);
  Text1->setObjectName(QStringLiteral("Text1"));
  Text1->setFont(Fonts::song(10));
  Text1->setGeometry(twipsRect(360, 540, 7680, 5160));
  Text1->setTabChangesFocus(true);

  Command1 = makeButton(this, "Command1", QStringLiteral("保存(&S)"), twipsRect(1560, 5940, 1335, 375));
  Command2 = makeButton(this, "Command2", QStringLiteral("恢复默认(&D)"), twipsRect(3540, 5940, 1335, 375));
  Command3 = makeButton(this, "Command3", QStringLiteral("关闭"), twipsRect(5520, 5940, 1335, 375));
  connect(Command1, &QPushButton::clicked, this, [this] { save(); });
  connect(Command2, &QPushButton::clicked, this, [this] {
    Text1->setPlainText(Consent::defaultNotice());
    Text1->setFocus();
  });
  connect(Command3, &QPushButton::clicked, this, &frmmmpiNotice::reject);
  auto* saveKey = new QShortcut(QKeySequence::Save, this);
  connect(saveKey, &QShortcut::activated, this, [this] { save(); });

  setTabOrder(Text1, Command1);
  setTabOrder(Command1, Command2);
  setTabOrder(Command2, Command3);

  showNotice();
  CenterForm(this);
  Text1->setFocus();
}

void frmmmpiNotice::showNotice() {
  const Consent::Notice n = Consent::notice();
  saved_ = n.text;
  Text1->setPlainText(n.text);
  Label1->setText(QStringLiteral("受试者在填写个人资料之前看到的告知书（现行第 %1 版）：").arg(n.version));
}

bool frmmmpiNotice::changed() const { return Text1->toPlainText() != saved_; }

bool frmmmpiNotice::save() {
  QString error;
  int version = 0;
  const bool differs = changed();
  if (!NoticeEdit::save(Text1->toPlainText(), &error, &version)) {
    Dialogs::message(this, error, kTitle, Dialogs::Icon::Warning);
    Text1->setFocus();
    return false;
  }
  showNotice();
  Dialogs::message(this,
                   differs ? QStringLiteral("告知书已保存为第 %1 版。此后的测试都使用这一版。").arg(version)
                           : QStringLiteral("告知书没有改动，仍为第 %1 版。").arg(version),
                   kTitle, Dialogs::Icon::Information);
  return true;
}

void frmmmpiNotice::reject() {
  if (changed() && !Dialogs::confirm(this, QStringLiteral("告知书的修改还没有保存。确定放弃这些修改吗？"), kTitle))
    return;
  QDialog::reject();
}

void openNoticeEditor(QWidget* parent) {
  if (!mayDo(Accounts::Right::EditDataSet, parent)) return;
  auto* w = new frmmmpiNotice;
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->setWindowModality(Qt::ApplicationModal);
  w->show();
}
