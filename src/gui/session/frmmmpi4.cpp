// Personal-data window: fields, the empty-field check and the hand-over to the item window.
#include "gui/session/frmmmpi4.h"
#include "gui/session/frmmmpiConsent.h"
#include "gui/kit/Controls.h"

#include "core/base/AccessSettings.h"
#include "core/base/Clock.h"
#include "core/print/Fonts.h"
#include "gui/kit/Dialogs.h"
#include "gui/kit/HighContrast.h"
#include "gui/kit/Layout.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/session/Commands.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
const QColor kBlue = Fonts::bgr(0x00FF0000);

QLabel* fieldLabel(QWidget* parent, int index, const QString& text, int left, int top) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QStringLiteral("Label2_%1").arg(index));
  l->setGeometry(twipsRect(left, top, 1080, 285));
  l->setFont(Fonts::song(10.5));
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, kBlue);
  l->setPalette(p);
  return l;
}
}  // namespace

frmmmpi4::frmmmpi4() {
  setObjectName(QStringLiteral("frmmmpi4"));
  setWindowTitle(QStringLiteral("明尼苏达多相人格测定（MMPI）个人资料"));
  // A fixed border: no maximise button.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(twips(6180), twips(4815));
  QPalette grey = palette();
  grey.setColor(QPalette::Window, Fonts::bgr(0x00E0E0E0));
  setPalette(grey);
  setAutoFillBackground(true);

  Label1 = new QLabel(QStringLiteral("请正确输入你的个人资料"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(twipsRect(1440, 360, 3615, 495));
  Label1->setFont(Fonts::kai(15, true));
  Label1->setAlignment(Qt::AlignCenter);
  QPalette heading = Label1->palette();
  heading.setColor(QPalette::WindowText, kBlue);
  Label1->setPalette(heading);

  const int rows[] = {1080, 1680, 2280, 2880};
  Label2[0] = fieldLabel(this, 0, QStringLiteral("姓    名："), 720, rows[0]);
  Label2[1] = fieldLabel(this, 1, QStringLiteral("性    别："), 3240, rows[0]);
  Label2[2] = fieldLabel(this, 2, QStringLiteral("年    龄："), 720, rows[1]);
  Label2[3] = fieldLabel(this, 3, QStringLiteral("文    化："), 3240, rows[1]);
  Label2[4] = fieldLabel(this, 4, QStringLiteral("职    业："), 720, rows[2]);
  Label2[5] = fieldLabel(this, 5, QStringLiteral("民    族："), 3240, rows[2]);
  Label2[6] = fieldLabel(this, 6, QStringLiteral("测试日期："), 720, rows[3]);
  Label2[7] = fieldLabel(this, 7, QStringLiteral("来    源："), 3240, rows[3]);
  Label2[8] = fieldLabel(this, 8, QStringLiteral("通信地址："), 720, 3360);

  const QRect boxes[6] = {twipsRect(1680, 960, 1335, 375),  twipsRect(1680, 1560, 1335, 375),
                          twipsRect(1680, 2160, 1335, 375), twipsRect(4200, 2160, 1215, 375),
                          twipsRect(1680, 2760, 1335, 375), twipsRect(1680, 3240, 3735, 375)};
  for (int i = 0; i < 6; ++i) {
    Text1[i] = new QLineEdit(this);
    Text1[i]->setObjectName(QStringLiteral("Text1_%1").arg(i));
    Text1[i]->setGeometry(boxes[i]);
    Text1[i]->setFont(Fonts::kai(12));
  }
  const int comboTops[3] = {960, 1560, 2760};
  for (int i = 0; i < 3; ++i) {
    Combo1[i] = new QComboBox(this);
    Combo1[i]->setObjectName(QStringLiteral("Combo1_%1").arg(i));
    Combo1[i]->setGeometry(twipsRect(4200, comboTops[i], 1215, 375));
    Combo1[i]->setFont(Fonts::kai(12));
    if (i > 0) {
      Combo1[i]->setEditable(true);
      Combo1[i]->setInsertPolicy(QComboBox::NoInsert);
    }
  }
  Combo1[1]->addItems(PersonalData::educationChoices());
  Combo1[2]->addItems(PersonalData::sourceChoices());

  const struct {
    const char16_t* caption;
    int left, width;
  } buttons[3] = {{u"确  定", 1200, 1095}, {u"清  除", 2520, 1095}, {u"退  出", 3840, 975}};
  for (int i = 0; i < 3; ++i) {
    Command1[i] = makeButton(this, QStringLiteral("Command1_%1").arg(i), QString::fromUtf16(buttons[i].caption),
                             twipsRect(buttons[i].left, 3960, buttons[i].width, 375));
    connect(Command1[i], &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
  }
  Command1[0]->setDefault(true);

  // Reading order, row by row.
  QWidget* order[] = {Text1[0], Combo1[0], Text1[1], Combo1[1],   Text1[2],    Text1[3],
                      Text1[4], Combo1[2], Text1[5], Command1[0], Command1[1], Command1[2]};
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  if (AccessSettings::highContrast()) HighContrast::apply(this);

  // Load handling.
  CenterForm(this);
  clearEntries();
  Combo1[0]->addItem(QStringLiteral("男"));
  Combo1[0]->addItem(QStringLiteral("女"));
  Combo1[0]->setCurrentIndex(-1);
  Text1[0]->setFocus();
}

void frmmmpi4::setForPaperSheet() {
  forPaper_ = true;
  setWindowTitle(QStringLiteral("明尼苏达多相人格测定（MMPI）个人资料——答卷录入"));
  Label1->setText(QStringLiteral("请输入答卷上的个人资料"));
}

PersonalData::Entry frmmmpi4::entry() const {
  PersonalData::Entry e;
  for (int i = 0; i < 6; ++i) e.text[i] = Text1[i]->text();
  for (int i = 0; i < 3; ++i) e.combo[i] = Combo1[i]->currentText();
  return e;
}

void frmmmpi4::clearEntries() {
  for (QLineEdit* t : Text1) t->clear();
  Text1[4]->setText(Clock::dateText(Clock::today()));
  for (int i = 1; i < 3; ++i) {
    Combo1[i]->setCurrentIndex(-1);
    Combo1[i]->clearEditText();
  }
}

void frmmmpi4::Command1_Click(int index) {
  switch (index) {
    case 0: {
      const PersonalData::Entry e = entry();
      if (const QString why = PersonalData::fault(PersonalData::texts(e)); !why.isEmpty()) {
        Dialogs::message(this, why);
        return;
      }
      // A subject under the guardian age needs a guardian's agreement before the data are taken.
      if (!askGuardianIfNeeded(this, e.text[1], &CurrentTest().consent)) return;
      PersonalData::store(e, CurrentTest());
      if (forPaper_)
        beginPaperEntry(this);
      else
        openItemWindow();
      close();
      break;
    }
    case 1:
      clearEntries();
      Text1[0]->setFocus();  // the form is filled in again from the name
      break;
    case 2:
      WindowRegistry::bringMainToFront();
      close();
      break;
  }
}
