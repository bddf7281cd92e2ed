// Consent window: the notice, agreed to before the personal data.
#include "gui/session/frmmmpiConsent.h"

#include "core/base/AccessSettings.h"
#include "core/print/Fonts.h"
#include "core/session/CurrentTest.h"
#include "gui/kit/Controls.h"
#include "gui/kit/Dialogs.h"
#include "gui/kit/HighContrast.h"
#include "gui/kit/Layout.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/session/frmmmpi4.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {
const QString kTitle = QStringLiteral("明尼苏达多相人格测定（MMPI）知情同意");
}

frmmmpiConsent::frmmmpiConsent() : shown_(Consent::notice()) {
  setObjectName(QStringLiteral("frmmmpiConsent"));
  setWindowTitle(kTitle);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setFixedSize(twips(7200), twips(6000));

  Label1 = makeLabel(this, "Label1", QStringLiteral("请阅读以下内容，再选择是否同意"), Fonts::kai(12, true),
                     twipsRect(360, 120, 6480, 420), {}, Qt::AlignCenter);

  Text1 = new QPlainTextEdit(shown_.text, this);
  Text1->setObjectName(QStringLiteral("Text1"));
  Text1->setReadOnly(true);
  Text1->setFont(Fonts::song(10));
  Text1->setGeometry(twipsRect(360, 600, 6480, 3600));
  Text1->setTabChangesFocus(true);

  Check1 = new QCheckBox(QStringLiteral("由监护人代为同意（受试者不满 14 周岁时）"), this);
  Check1->setObjectName(QStringLiteral("Check1"));
  Check1->setFont(Fonts::song(9));
  Check1->setGeometry(twipsRect(360, 4320, 6480, 315));

  const QString captions[2] = {QStringLiteral("监护人姓名："), QStringLiteral("与受试者关系：")};
  for (int i = 0; i < 2; ++i) {
    Label2[i] = makeLabel(this, QStringLiteral("Label2_%1").arg(i), captions[i], Fonts::song(9),
                          twipsRect(600 + i * 3240, 4740, 1320, 315));
    Text2[i] = new QLineEdit(this);
    Text2[i]->setObjectName(QStringLiteral("Text2_%1").arg(i));
    Text2[i]->setFont(Fonts::song(9));
    Text2[i]->setGeometry(twipsRect(1920 + i * 3240, 4710, 1560, 345));
    Text2[i]->setEnabled(false);
    Label2[i]->setBuddy(Text2[i]);
  }
  connect(Check1, &QCheckBox::toggled, this, [this](bool on) {
    for (QLineEdit* t : Text2) t->setEnabled(on);
    if (on) Text2[0]->setFocus();
  });

  Command1 = makeButton(this, "Command1", QStringLiteral("同  意"), twipsRect(1800, 5340, 1215, 375));
  Command2 = makeButton(this, "Command2", QStringLiteral("不同意"), twipsRect(4200, 5340, 1215, 375));
  Command1->setDefault(true);
  connect(Command1, &QPushButton::clicked, this, &frmmmpiConsent::agree);
  connect(Command2, &QPushButton::clicked, this, [this] { decline(); });

  setTabOrder(Text1, Check1);
  setTabOrder(Check1, Text2[0]);
  setTabOrder(Text2[0], Text2[1]);
  setTabOrder(Text2[1], Command1);
  setTabOrder(Command1, Command2);

  if (AccessSettings::highContrast()) HighContrast::apply(this);
  CenterForm(this);
  Text1->setFocus();
}

void frmmmpiConsent::agree() {
  CurrentTestRecord& test = CurrentTest();
  if (Check1->isChecked()) {
    if (const QString why = Consent::guardianFault(Text2[0]->text(), Text2[1]->text()); !why.isEmpty()) {
      Dialogs::message(this, why, kTitle);
      Text2[Text2[0]->text().trimmed().isEmpty() ? 0 : 1]->setFocus();
      return;
    }
    test.consent = Consent::agreeTo(shown_, Consent::Way::Guardian, Text2[0]->text(), Text2[1]->text());
  } else {
    test.consent = Consent::agreeTo(shown_, Consent::Way::Subject);
  }
  WindowRegistry::open<frmmmpi4>();
  accept();
}

bool frmmmpiConsent::decline() {
  if (!Dialogs::confirm(this, QStringLiteral("不同意将结束本次测试，不保存任何资料。确定不同意吗？"), kTitle))
    return false;
  CurrentTest().clearForNewTest();
  WindowRegistry::bringMainToFront();
  QDialog::reject();
  return true;
}

void frmmmpiConsent::reject() { decline(); }

bool askGuardianIfNeeded(QWidget* parent, const QString& ageText, Consent::Agreement* consent) {
  if (!Consent::guardianNeeded(ageText) || !consent->guardianName.isEmpty()) return true;
  const QString title = QStringLiteral("监护人同意");
  const QString intro = QStringLiteral("受试者不满 %1 周岁，须由监护人同意。\n").arg(Consent::kGuardianAge);
  const std::optional<QString> name = Dialogs::input(parent, intro + QStringLiteral("请输入监护人的姓名："), title);
  if (!name) return false;
  const std::optional<QString> relation =
      Dialogs::input(parent, QStringLiteral("监护人与受试者的关系（如父亲、母亲）："), title);
  if (!relation) return false;
  if (const QString why = Consent::guardianFault(*name, *relation); !why.isEmpty()) {
    Dialogs::message(parent, why, title, Dialogs::Icon::Warning);
    return false;
  }
  // A paper form stays a paper form; an agreement on the screen becomes the guardian's, to the
  // notice that was shown then.
  const Consent::Way way =
      consent->given() && consent->way == Consent::Way::Paper ? Consent::Way::Paper : Consent::Way::Guardian;
  const Consent::Agreement before = *consent;
  *consent = Consent::agreeNow(way, *name, *relation);
  if (before.given()) {
    consent->noticeVersion = before.noticeVersion;
    consent->noticeDigest = before.noticeDigest;
  }
  return true;
}

bool confirmPaperConsent(QWidget* parent, Consent::Agreement* consent) {
  const QString title = QStringLiteral("知情同意");
  if (!Dialogs::confirm(parent, QStringLiteral("受试者（或其监护人）是否已在纸质知情同意书上签字？"), title)) {
    Dialogs::message(parent, QStringLiteral("没有签署知情同意书的答卷不能录入。"), title, Dialogs::Icon::Warning);
    return false;
  }
  *consent = Consent::agreeNow(Consent::Way::Paper);
  return true;
}
