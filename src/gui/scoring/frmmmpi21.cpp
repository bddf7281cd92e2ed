// Personal-data window of template scoring: the subject's data before the raw scores are typed in.
#include "gui/scoring/frmmmpi21.h"
#include "gui/kit/Controls.h"

#include "core/base/Clock.h"
#include "core/print/Fonts.h"
#include "core/session/CurrentTest.h"
#include "core/session/PersonalData.h"
#include "gui/kit/Dialogs.h"
#include "gui/kit/Keys.h"
#include "gui/kit/Layout.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/scoring/frmmmpi20.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

frmmmpi21::frmmmpi21() {
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("明尼苏达多相人格测定（MMPI）个人资料"));
  setFixedSize(twips(6180), twips(4815));
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Fonts::bgr(0x00E0E0E0));
  setPalette(p);

  Label1 = new QLabel(QStringLiteral("请正确输入你的个人资料"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setFont(Fonts::kai(15, true));
  Label1->setStyleSheet(QStringLiteral("color: blue"));
  Label1->setGeometry(twipsRect(1440, 360, 3615, 495));
  Label1->setAlignment(Qt::AlignCenter);

  struct Caption {
    const char* text;
    int left, top;
  };
  const Caption captions[] = {{"姓    名：", 720, 1080},  {"性    别：", 3240, 1080}, {"年    龄：", 720, 1680},
                              {"文    化：", 3240, 1680}, {"职    业：", 720, 2280},  {"民    族：", 3240, 2280},
                              {"测试日期：", 720, 2880},  {"来    源：", 3240, 2880}, {"通信地址：", 720, 3360}};
  int n = 0;
  for (const Caption& c : captions) {
    auto* l = new QLabel(QString::fromUtf8(c.text), this);
    l->setObjectName(QStringLiteral("Label2_%1").arg(n++));
    l->setFont(Fonts::song(10.5));
    l->setStyleSheet(QStringLiteral("color: blue"));
    l->setGeometry(twipsRect(c.left, c.top, 1080, 285));
  }

  const QRect boxes[] = {twipsRect(1680, 960, 1335, 375),  twipsRect(1680, 1560, 1335, 375),
                         twipsRect(1680, 2160, 1335, 375), twipsRect(4200, 2160, 1215, 375),
                         twipsRect(1680, 2760, 1335, 375), twipsRect(1680, 3240, 3735, 375)};
  for (int i = 0; i < 6; ++i) {
    Text1[i] = new QLineEdit(this);
    Text1[i]->setObjectName(QStringLiteral("Text1_%1").arg(i));
    Text1[i]->setFont(Fonts::kai(12));
    Text1[i]->setGeometry(boxes[i]);
  }
  const int comboTops[] = {960, 1560, 2760};
  for (int i = 0; i < 3; ++i) {
    Combo1[i] = new QComboBox(this);
    Combo1[i]->setObjectName(QStringLiteral("Combo1_%1").arg(i));
    Combo1[i]->setFont(Fonts::kai(12));
    Combo1[i]->setGeometry(twipsRect(4200, comboTops[i], 1215, 375));
  }
  Combo1[1]->setEditable(true);
  Combo1[1]->setInsertPolicy(QComboBox::NoInsert);
  Combo1[1]->addItems({QStringLiteral("小学"), QStringLiteral("初中"), QStringLiteral("高中"), QStringLiteral("中专"),
                       QStringLiteral("大专"), QStringLiteral("本科"), QStringLiteral("硕士"), QStringLiteral("博士")});
  Combo1[2]->setEditable(true);
  Combo1[2]->setInsertPolicy(QComboBox::NoInsert);
  Combo1[2]->addItems({QStringLiteral("咨询"), QStringLiteral("门诊"), QStringLiteral("住院"), QStringLiteral("学校"),
                       QStringLiteral("其它")});

  const QString buttonTexts[] = {QStringLiteral("确  定"), QStringLiteral("清  除"), QStringLiteral("退  出")};
  const int buttonLeft[] = {1200, 2520, 3840}, buttonWidth[] = {1095, 1095, 975};
  for (int i = 0; i < 3; ++i) {
    Command1[i] = makeButton(this, QStringLiteral("Command1_%1").arg(i), buttonTexts[i],
                             twipsRect(buttonLeft[i], 3960, buttonWidth[i], 375));
    connect(Command1[i], &QPushButton::clicked, this, [this, i] { command(i); });
  }
  Command1[0]->setDefault(true);

  // 确  定 is the default button: Enter presses it, unless another button has the focus (that one is pressed),
  // also from a list box, which would otherwise keep the key for itself.
  // Esc leaves, as in the personal-data window of an administered test.
  enterAndEscape(this, Command1[0], Command1[2]);
  QWidget* order[] = {Text1[0], Combo1[0], Text1[1], Combo1[1],   Text1[2],    Text1[3],
                      Text1[4], Combo1[2], Text1[5], Command1[0], Command1[1], Command1[2]};
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  CenterForm(this);
  clearBoxes();
  Combo1[0]->addItems({QStringLiteral("男"), QStringLiteral("女")});
  Combo1[0]->setCurrentIndex(-1);
  Text1[0]->setFocus();
}

void frmmmpi21::clearBoxes() {
  for (QLineEdit* t : Text1) t->clear();
  Text1[4]->setText(Clock::dateText(Clock::today()));
  for (int i : {1, 2}) {
    Combo1[i]->setCurrentIndex(-1);
    Combo1[i]->setEditText(QString());
  }
}

void frmmmpi21::command(int index) {
  switch (index) {
    case 0: {
      PersonalData::Entry entry;
      for (int i = 0; i < 6; ++i) entry.text[i] = Text1[i]->text();
      for (int i = 0; i < 3; ++i) entry.combo[i] = Combo1[i]->currentText();
      if (const QString why = PersonalData::fault(PersonalData::texts(entry)); !why.isEmpty()) {
        Dialogs::message(this, why);
        return;
      }
      PersonalData::store(entry, CurrentTest());
      WindowRegistry::open<frmmmpi20>();
      close();
      break;
    }
    case 1:
      clearBoxes();
      break;
    case 2:
      WindowRegistry::bringMainToFront();
      close();
      break;
  }
}
