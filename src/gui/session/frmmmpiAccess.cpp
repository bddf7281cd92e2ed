// Read-aloud, large-print and seat settings window.
#include "gui/session/frmmmpiAccess.h"

#include "core/accounts/Operator.h"
#include "core/base/AccessSettings.h"
#include "core/base/Settings.h"
#include "core/session/SubjectLock.h"
#include "gui/kit/Controls.h"
#include "gui/kit/Layout.h"
#include "gui/kit/Speech.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

using AccessSettings::Print;

namespace {
const Print kPrints[] = {Print::Design, Print::Large, Print::Larger, Print::FullScreen};

QSlider* slider(QWidget* parent, const char* name, int low, int high, int value) {
  auto* s = new QSlider(Qt::Horizontal, parent);
  s->setObjectName(QLatin1String(name));
  s->setRange(low, high);
  s->setValue(value);
  return s;
}
}  // namespace

frmmmpiAccess::frmmmpiAccess() {
  setObjectName(QStringLiteral("frmmmpiAccess"));
  setWindowTitle(QStringLiteral("朗读与大字设置"));
  auto* layout = new QVBoxLayout(this);

  auto* speech = new QGroupBox(QStringLiteral("朗读题目"), this);
  auto* form = new QFormLayout(speech);
  Check1 = new QCheckBox(QStringLiteral("每道题出现时自动朗读"), speech);
  Check1->setObjectName(QStringLiteral("Check1"));
  Check1->setChecked(AccessSettings::readEveryItem());
  form->addRow(Check1);
  Combo1 = new QComboBox(speech);
  Combo1->setObjectName(QStringLiteral("Combo1"));
  Combo1->addItem(QStringLiteral("（默认普通话语音）"), QString());
  if (Speech::Engine* e = Speech::engine())
    for (const QString& v : e->voices()) Combo1->addItem(v, v);
  const int at = Combo1->findData(AccessSettings::voice());
  Combo1->setCurrentIndex(at < 0 ? 0 : at);
  form->addRow(QStringLiteral("语音："), Combo1);
  Slider1 = slider(speech, "Slider1", -10, 10, AccessSettings::rate());
  form->addRow(QStringLiteral("语速（慢—快）："), Slider1);
  Slider2 = slider(speech, "Slider2", 0, 100, AccessSettings::volume());
  form->addRow(QStringLiteral("音量："), Slider2);
  Command3 = makeButton(speech, "Command3", QStringLiteral("试  听"));
  form->addRow(Command3);
  Label1 = new QLabel(speech);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setWordWrap(true);
  form->addRow(Label1);
  // Why nothing can be heard, beside the disabled controls; again when the engine reports a fault.
  auto showMute = [this] {
    const QString mute = Speech::unavailableReason();
    Label1->setText(mute);
    Label1->setVisible(!mute.isEmpty());
    for (QWidget* w : std::initializer_list<QWidget*>{Check1, Combo1, Slider1, Slider2, Command3}) {
      w->setEnabled(mute.isEmpty());
      w->setToolTip(mute);
    }
  };
  showMute();
  connect(&Speech::notifier(), &Speech::Notifier::changed, this, showMute);
  layout->addWidget(speech);

  auto* print = new QGroupBox(QStringLiteral("大字与对比（受试者看到的窗口）"), this);
  auto* form2 = new QFormLayout(print);
  Combo2 = new QComboBox(print);
  Combo2->setObjectName(QStringLiteral("Combo2"));
  Combo2->addItems(
      {QStringLiteral("设计大小"), QStringLiteral("150 %"), QStringLiteral("200 %"), QStringLiteral("全屏")});
  Combo2->setCurrentIndex(
      int(std::find(std::begin(kPrints), std::end(kPrints), AccessSettings::itemPrint()) - std::begin(kPrints)));
  form2->addRow(QStringLiteral("题目窗口："), Combo2);
  Check2 = new QCheckBox(QStringLiteral("高对比度（白底黑字）"), print);
  Check2->setObjectName(QStringLiteral("Check2"));
  Check2->setChecked(AccessSettings::highContrast());
  form2->addRow(Check2);
  layout->addWidget(print);

  auto* seat = new QGroupBox(QStringLiteral("受试者座位"), this);
  auto* form3 = new QFormLayout(seat);
  Check3 = new QCheckBox(QStringLiteral("答题时锁定：答题窗口占满屏幕，离开要输入操作员密码"), seat);
  Check3->setObjectName(QStringLiteral("Check3"));
  Check3->setChecked(SubjectLock::locked());
  form3->addRow(Check3);
  Check4 = new QCheckBox(QStringLiteral("受试者模式：完成后只显示“测试已完成”，输入操作员密码后才打开报告"), seat);
  Check4->setObjectName(QStringLiteral("Check4"));
  Check4->setChecked(SubjectLock::subjectMode());
  form3->addRow(Check4);
  layout->addWidget(seat);
  // With accounts, and in subject mode, the seat is always locked.
  auto forceLock = [this] {
    const bool accounts = Accounts::inUse(), forced = accounts || Check4->isChecked();
    if (forced) Check3->setChecked(true);
    Check3->setEnabled(!forced);
    Check3->setToolTip(accounts ? QStringLiteral("启用操作员账户时总是锁定")
                       : forced ? QStringLiteral("受试者模式下总是锁定")
                                : QString());
  };
  forceLock();
  connect(Check4, &QCheckBox::toggled, this, forceLock);
  // Whether a subject may see their report is the clinic's choice, not every operator's.
  if (Accounts::inUse() && !Accounts::allows(Accounts::current().role, Accounts::Right::EditDataSet)) {
    Check4->setEnabled(false);
    Check4->setToolTip(Accounts::refusal(Accounts::current().role, Accounts::Right::EditDataSet));
  }

  auto* buttons = new QDialogButtonBox(this);
  Command1 = buttons->addButton(QStringLiteral("确  定"), QDialogButtonBox::AcceptRole);
  Command1->setObjectName(QStringLiteral("Command1"));
  Command2 = buttons->addButton(QStringLiteral("取  消"), QDialogButtonBox::RejectRole);
  Command2->setObjectName(QStringLiteral("Command2"));
  layout->addWidget(buttons);

  connect(Command3, &QPushButton::clicked, this, [this] {
    if (Speech::Engine* e = Speech::engine())
      e->say(QStringLiteral("我喜欢在早晨散步。"), Combo1->currentData().toString(), Slider1->value(),
             Slider2->value());
  });
  connect(Command1, &QPushButton::clicked, this, [this] {
    store();
    accept();
  });
  connect(Command2, &QPushButton::clicked, this, &QDialog::reject);
  CenterForm(this);
}

void frmmmpiAccess::store() {
  if (Check1->isEnabled()) {
    AccessSettings::setReadEveryItem(Check1->isChecked());
    AccessSettings::setVoice(Combo1->currentData().toString());
    AccessSettings::setRate(Slider1->value());
    AccessSettings::setVolume(Slider2->value());
  }
  AccessSettings::setItemPrint(kPrints[std::max(0, Combo2->currentIndex())]);
  AccessSettings::setHighContrast(Check2->isChecked());
  if (Check3->isEnabled())
    Settings::setText(Settings::Key::SubjectLock, Check3->isChecked() ? QStringLiteral("true") : QString());
  if (!Check4->isEnabled()) return;
  // Left at its default, subject mode goes on following whether accounts are in use.
  const bool byDefault = Accounts::inUse();
  Settings::setText(Settings::Key::SubjectMode, Check4->isChecked() == byDefault ? QString()
                                                : Check4->isChecked()            ? QStringLiteral("true")
                                                                                 : QStringLiteral("false"));
}
