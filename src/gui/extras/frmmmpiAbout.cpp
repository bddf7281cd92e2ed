// About box: the product, version, publisher lines and the system-information button.
#include "gui/extras/frmmmpiAbout.h"
#include "gui/kit/Controls.h"

#include "core/base/Settings.h"
#include "core/print/Fonts.h"
#include "gui/extras/SysInfo.h"
#include "gui/kit/Dialogs.h"
#include "gui/kit/Layout.h"
#include "gui/kit/WindowRegistry.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace {
// Builds a fixed-size, non-modal About box with its controls at absolute positions in twips and
// most of its texts taken from the settings. The constructor makes all the controls once; closing
// the box only hides it, so it can be shown again as it was. The system-information button leads
// to StartSysInfo(), which shows a message when no viewer could be started.
const QColor kDarkBlue = Fonts::bgr(0x00800000);

// The colour goes into the WindowText role, which QLabel draws its text with. The parent owns the
// label.
QLabel* label(QWidget* parent, const char* name, const QString& text, QRect rect, const QColor& colour) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QLatin1String(name));
  l->setGeometry(rect);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, colour);
  l->setPalette(p);
  return l;
}
}  // namespace

// Without a parent the registered main window is used, if there is one, so that Qt keeps the box
// above it and deletes the two together.
frmmmpiAbout::frmmmpiAbout(QWidget* parent)
    : QDialog(parent ? parent : WindowRegistry::mainWindow(), Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint |
                                                                  Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                                                  Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("frmmmpiAbout"));
  setWindowTitle(QStringLiteral("关于 ") + Settings::text(Settings::Key::ApplicationTitle));
  setModal(false);
  setFixedSize(twips(5805), twips(3690) - twips(405));  // the design size less its title bar
  QPalette grey = palette();
  grey.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
  setPalette(grey);
  setAutoFillBackground(true);

  picIcon = new QLabel(this);
  picIcon->setObjectName(QStringLiteral("picIcon"));
  picIcon->setGeometry(twipsRect(240, 240, 540, 540));
  // The style's computer icon stands in when the application has set no icon of its own.
  const QIcon icon =
      QApplication::windowIcon().isNull() ? style()->standardIcon(QStyle::SP_ComputerIcon) : QApplication::windowIcon();
  picIcon->setPixmap(icon.pixmap(twips(540), twips(540)));

  Label1 =
      label(this, "Label1", Settings::text(Settings::Key::AboutProductLine), twipsRect(1050, 180, 4560, 390), Qt::blue);
  Label1->setFont(Fonts::kai(14.25));
  Label2 = label(this, "Label2", QStringLiteral("明尼苏达多相人格测试"), twipsRect(1050, 600, 4560, 420), Qt::red);
  Label2->setFont(Fonts::kai(15, true));
  lblVersion = label(this, "lblVersion", Settings::text(Settings::Key::AboutVersionLine),
                     twipsRect(1050, 1080, 4560, 285), Qt::black);

  for (int i = 0; i < 2; ++i) {
    Line1[i] = new QFrame(this);
    Line1[i]->setObjectName(i == 0 ? QStringLiteral("Line1_0") : QStringLiteral("Line1_1"));
    Line1[i]->setFrameShape(QFrame::NoFrame);
    // The lines are plain filled rectangles, so the background fill is what makes them visible.
    Line1[i]->setAutoFillBackground(true);
    QPalette p = Line1[i]->palette();
    p.setColor(QPalette::Window, i == 0 ? QColor(0x80, 0x80, 0x80) : Qt::white);
    Line1[i]->setPalette(p);
  }
  Line1[0]->setGeometry(twips(105), twips(1500), twips(5595), 1);
  // Offset and thickness are in pixels, not twips, so the white line touches the grey one at any
  // scale and the pair looks like a groove.
  Line1[1]->setGeometry(twips(105), twips(1500) + 1, twips(5595), 2);

  Label5 = label(this, "Label5", Settings::text(Settings::Key::AboutPublisherLine), twipsRect(240, 1650, 5340, 285),
                 kDarkBlue);
  Label4 =
      label(this, "Label4", Settings::text(Settings::Key::AboutWebLine), twipsRect(240, 1965, 5340, 285), kDarkBlue);
  Label3 =
      label(this, "Label3", Settings::text(Settings::Key::AboutMailLine), twipsRect(240, 2280, 5340, 285), kDarkBlue);

  // The buttons end at 2700 + 405 = 3105 twips, which leaves 180 of the box's 3285 twips below
  // them.
  cmdSysInfo = makeButton(this, "cmdSysInfo", QStringLiteral("系统信息(&S)..."), twipsRect(2280, 2700, 1800, 405));
  // Buttons in a dialog take over Enter when focused unless this is off; here Enter stays with
  // cmdOK.
  cmdSysInfo->setAutoDefault(false);
  cmdOK = makeButton(this, "cmdOK", QStringLiteral("确定"), twipsRect(4260, 2700, 1320, 405));
  cmdOK->setDefault(true);
  connect(cmdOK, &QPushButton::clicked, this, &QWidget::hide);
  connect(cmdSysInfo, &QPushButton::clicked, this, &frmmmpiAbout::StartSysInfo);

  CenterForm(this);
}

// No viewer found and a viewer that failed to start give the same message.
void frmmmpiAbout::StartSysInfo() {
  if (!startSysInfoViewer()) Dialogs::message(this, QStringLiteral("此时系统信息不可用"));
}

// Esc and the title bar's close button both arrive here. As QDialog's own reject() is not called,
// no rejected or finished signal is sent.
void frmmmpiAbout::reject() { hide(); }
