// Sample overview window: how many records there are, of men and of women.
#include "gui/stats/frmmmpi19.h"

#include "core/print/Fonts.h"
#include "core/stats/SampleCounts.h"
#include "gui/kit/Controls.h"
#include "gui/kit/Dialogs.h"
#include "gui/kit/Keys.h"
#include "gui/kit/Layout.h"

#include <QLabel>
#include <QTimer>

frmmmpi19::frmmmpi19() {
  setObjectName(QStringLiteral("frmmmpi19"));
  setWindowTitle(QStringLiteral("明尼苏达多相人格测试样本概况"));
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(twips(3690), twips(3750));

  const QFont text = Fonts::song(10.5);
  const auto centred = Qt::AlignHCenter | Qt::AlignVCenter;
  Label1 = makeLabel(this, "Label1", QStringLiteral("MMPI样本概况"), Fonts::kai(14.25, true),
                     twipsRect(240, 360, 3210, 480), {}, centred);
  Label2 = makeLabel(this, "Label2", QStringLiteral("总数："), text, twipsRect(480, 1200, 900, 360));
  Label3 = makeLabel(this, "Label3", {}, text, twipsRect(1380, 1200, 1200, 360), {}, centred);
  Label4 = makeLabel(this, "Label4", QStringLiteral("人"), text, twipsRect(2700, 1200, 480, 360));
  Label5 = makeLabel(this, "Label5", QStringLiteral("男"), text, twipsRect(480, 1920, 900, 360));
  Label6 = makeLabel(this, "Label6", {}, text, twipsRect(1380, 1920, 1200, 360), {}, centred);
  Label7 = makeLabel(this, "Label7", QStringLiteral("人"), text, twipsRect(2700, 1920, 480, 360));
  Label8 = makeLabel(this, "Label8", QStringLiteral("女"), text, twipsRect(480, 2640, 900, 360));
  Label9 = makeLabel(this, "Label9", {}, text, twipsRect(1380, 2640, 1200, 360), {}, centred);
  Label10 = makeLabel(this, "Label10", QStringLiteral("人"), text, twipsRect(2700, 2640, 480, 360));
  // Wide enough for the whole title, the labels in the middle.
  if (const int wide = titleBarWidth(windowTitle()); wide > width()) {
    const int shift = (wide - width()) / 2;
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      child->move(child->pos() + QPoint(shift, 0));
    setFixedSize(wide, height());
  }
  closeOnEscape(this);
  CenterForm(this);

  Stats::SampleCounts counts;
  QString error;
  if (!Stats::countSample(&counts, &error)) {
    Dialogs::message(this, error, {}, Dialogs::Icon::Warning);
    // Nothing to show: the window goes away as soon as it has been shown.
    QTimer::singleShot(0, this, &QWidget::close);
    return;
  }
  Label3->setText(QString::number(counts.total));
  Label6->setText(QString::number(counts.men));
  Label9->setText(QString::number(counts.women));
}
