// Retention policy window: the policy of the settings edited by an administrator.
#include "gui/records/frmmmpiRetention.h"

#include "core/accounts/Operator.h"
#include "core/base/Clock.h"
#include "core/print/Fonts.h"
#include "core/rights/Erasure.h"
#include "core/rights/Retention.h"
#include "gui/kit/Controls.h"
#include "gui/kit/Dialogs.h"
#include "gui/kit/Layout.h"
#include "gui/kit/RightGuard.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/records/frmmmpiRetentionDue.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

frmmmpiRetention::frmmmpiRetention() {
  setObjectName(QStringLiteral("frmmmpiRetention"));
  setWindowTitle(QStringLiteral("保存期限"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setFont(Fonts::song(10));
  Check1 = new QCheckBox(QStringLiteral("按保存期限处理档案(&R)"), this);
  Check1->setObjectName(QStringLiteral("Check1"));
  Text1 = new QSpinBox(this);
  Text1->setObjectName(QStringLiteral("Text1"));
  Text1->setRange(1, 100);
  Text1->setSuffix(QStringLiteral(" 年"));
  auto* years = new QHBoxLayout;
  years->addWidget(new QLabel(QStringLiteral("测试后保存"), this));
  years->addWidget(Text1);
  years->addStretch();
  auto* group = new QButtonGroup(this);
  Option1[0] = new QRadioButton(QStringLiteral("然后删除(&D)"), this);
  Option1[1] = new QRadioButton(QStringLiteral("然后匿名保存(&P)"), this);
  for (int i = 0; i < 2; ++i) {
    Option1[i]->setObjectName(QStringLiteral("Option1_%1").arg(i));
    group->addButton(Option1[i], i);
  }
  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setWordWrap(true);
  Label1->setMinimumWidth(twips(6000));
  Command1 = makeButton(this, "Command1", QStringLiteral("确  定"));
  Command2 = makeButton(this, "Command2", QStringLiteral("取  消"));
  Command1->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Command1);
  buttons->addWidget(Command2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Check1);
  layout->addLayout(years);
  layout->addWidget(Option1[0]);
  layout->addWidget(Option1[1]);
  layout->addWidget(Label1);
  layout->addLayout(buttons);

  const Retention::Policy policy = Retention::policy();
  Check1->setChecked(policy.on());
  Text1->setValue(policy.on() ? policy.years : 10);
  Option1[policy.action == Retention::Action::Delete ? 0 : 1]->setChecked(true);
  showChoice();
  connect(Check1, &QCheckBox::toggled, this, &frmmmpiRetention::showChoice);
  connect(group, &QButtonGroup::idToggled, this, &frmmmpiRetention::showChoice);
  connect(Text1, &QSpinBox::valueChanged, this, &frmmmpiRetention::showChoice);
  connect(Command1, &QPushButton::clicked, this, &frmmmpiRetention::save);
  connect(Command2, &QPushButton::clicked, this, &QDialog::reject);
  setTabOrder(Check1, Text1);
  setTabOrder(Text1, Option1[0]);
  setTabOrder(Option1[0], Option1[1]);
  setTabOrder(Option1[1], Command1);
  setTabOrder(Command1, Command2);
  Check1->setFocus();
}

void frmmmpiRetention::showChoice() {
  const bool on = Check1->isChecked();
  for (QWidget* w :
       {static_cast<QWidget*>(Text1), static_cast<QWidget*>(Option1[0]), static_cast<QWidget*>(Option1[1])})
    w->setEnabled(on);
  showText(on ? choiceText() : QStringLiteral("不设保存期限：档案一直保存，不会被列出或处理。"));
}

// The explanation runs from one line to four: the window grows to show it whole.
void frmmmpiRetention::showText(const QString& text) {
  Label1->setText(text);
  Label1->setMinimumHeight(Label1->heightForWidth(std::max(Label1->width(), Label1->minimumWidth())));
}

QString frmmmpiRetention::choiceText() const {
  return (Option1[0]->isChecked()
              ? QStringLiteral("已过期限的记录连同%1一起删除，数据库文件中的内容也一并清除。").arg(Erasure::kWithThem)
              : QStringLiteral("已过期限的记录清除姓名、地址、职业、民族、监护人姓名和列表以外的文化、来源，"
                               "年龄改为所在年龄段的代表年龄；分数、性别、测试日期和答案保留，供统计使用。")) +
         QStringLiteral(
             "\n测试日期加上保存年数的那一天仍保存，从第二天起算已过期限：今天测试的记录保存到 %1。"
             "每次启动程序时，管理员会看到已过期限的记录，确认后才处理。")
             .arg(Clock::dateText(Retention::lastKeptDay(Clock::today(), Text1->value())));
}

void frmmmpiRetention::save() {
  if (!mayDo(Accounts::Right::DeleteRecords, this)) return;
  QString error;
  if (!Retention::setPolicy({Check1->isChecked() ? Text1->value() : 0,
                             Option1[0]->isChecked() ? Retention::Action::Delete : Retention::Action::Pseudonymise},
                            &error)) {
    Dialogs::message(this, error, windowTitle(), Dialogs::Icon::Warning);
    return;
  }
  accept();
  if (Retention::policy().on()) OfferRetention(WindowRegistry::mainWindow());
}

void openRetentionPolicy(QWidget* parent) {
  if (!mayDo(Accounts::Right::DeleteRecords, parent)) return;
  WindowRegistry::open<frmmmpiRetention>();
}
