// Instructions window: acknowledged with 我知道了！, then on to the notice and the personal data.
#include "gui/session/frmmmpi3.h"
#include "gui/kit/Controls.h"

#include "core/base/AccessSettings.h"
#include "core/print/Fonts.h"
#include "core/session/PersonalData.h"
#include "gui/kit/HighContrast.h"
#include "gui/kit/Layout.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/session/frmmmpiConsent.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace {
void colour(QWidget* w, QPalette::ColorRole role, const QColor& c) {
  QPalette p = w->palette();
  p.setColor(role, c);
  w->setPalette(p);
}
}  // namespace

frmmmpi3::frmmmpi3() {
  setObjectName(QStringLiteral("frmmmpi3"));
  setWindowTitle(QStringLiteral("明尼苏达多相人格测定（MMPI）测试须知"));
  setFixedSize(twips(5625), twips(3600));

  Frame1 = new QGroupBox(QStringLiteral("测 试 须 知"), this);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  Frame1->setGeometry(twipsRect(360, 240, 4935, 2415));
  Frame1->setFont(Fonts::kai(12, true));
  colour(Frame1, QPalette::WindowText, Fonts::bgr(0x000000FF));
  colour(Frame1, QPalette::Text, Fonts::bgr(0x000000FF));

  Label1 = new QLabel(PersonalData::instructionsText(), Frame1);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(twipsRect(480, 600, 3975, 1335));
  Label1->setFont(Fonts::song(9));
  Label1->setWordWrap(true);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  colour(Label1, QPalette::WindowText, Fonts::bgr(0x00FF0000));

  Option1 = new QRadioButton(QStringLiteral("我知道了！"), Frame1);
  Option1->setObjectName(QStringLiteral("Option1"));
  Option1->setGeometry(twipsRect(2640, 1800, 1215, 375));
  Option1->setFont(Fonts::song(9));
  colour(Option1, QPalette::WindowText, Fonts::bgr(0x00FF80FF));
  colour(Option1, QPalette::ButtonText, Fonts::bgr(0x00FF80FF));

  Command1 = makeButton(this, "Command1", QStringLiteral("确  定"), twipsRect(1560, 3000, 1095, 375));
  Command2 = makeButton(this, "Command2", QStringLiteral("退  出"), twipsRect(3240, 3000, 975, 375));

  if (AccessSettings::highContrast()) HighContrast::apply(this);

  // Load handling.
  CenterForm(this);
  Option1->setChecked(false);
  Command1->setEnabled(false);
  Option1->setFocus();

  connect(Option1, &QRadioButton::clicked, this, [this] { Command1->setEnabled(true); });
  connect(Command1, &QPushButton::clicked, this, [this] {
    WindowRegistry::open<frmmmpiConsent>();
    close();
  });
  connect(Command2, &QPushButton::clicked, this, [this] {
    WindowRegistry::bringMainToFront();
    close();
  });
}
