// Template scoring: the 14 raw scores of a test scored on paper, turned into a report.
#include "gui/scoring/frmmmpi20.h"
#include "core/base/FactorOrder.h"
#include "gui/kit/Controls.h"

#include "core/print/Fonts.h"
#include "core/scoring/TemplateScoring.h"
#include "core/session/CurrentTest.h"
#include "gui/kit/Dialogs.h"
#include "gui/kit/Keys.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/report/Commands.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

frmmmpi20::frmmmpi20() {
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("套版计分法直接计算"));
  resize(twips(4530), twips(6015));

  Label1 = new QLabel(QStringLiteral("请填入各因子的原始分："), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setFont(Fonts::song(14.25, true));
  Label1->setGeometry(twipsRect(720, 360, 3495, 375));

  const QStringList& labels = TemplateScoring::boxLabels();
  for (int k = 0; k < FactorOrder::kFactors; ++k) {
    const int left = k % 2 == 0 ? 720 : 2490;
    const int top = 1200 + (k / 2) * 600;
    Label2[k] = new QLabel(labels[k], this);
    Label2[k]->setObjectName(QStringLiteral("Label2_%1").arg(k));
    Label2[k]->setGeometry(twipsRect(left, top - 255, 1215, 240));
    Text1[k] = new QLineEdit(this);
    Text1[k]->setObjectName(QStringLiteral("Text1_%1").arg(k));
    Text1[k]->setGeometry(twipsRect(left, top, 1215, 270));
  }
  Command1 = makeButton(this, "Command1", QStringLiteral("完成"), twipsRect(1080, 5280, 975, 375));
  Command1->setDefault(true);
  Command2 = makeButton(this, "Command2", QStringLiteral("取消"), twipsRect(2520, 5280, 975, 375));

  connect(Command1, &QPushButton::clicked, this, &frmmmpi20::finish);
  connect(Command2, &QPushButton::clicked, this, [this] {
    WindowRegistry::bringMainToFront();
    close();
  });

  CaptureLayout(layout_, this);
  // 完成 is the default button: Enter presses it, unless another button has the focus (that one is pressed),
  // also from a list box, which would otherwise keep the key for itself.
  enterAndEscape(this, Command1, Command2);
  CenterForm(this);
}

void frmmmpi20::finish() {
  QStringList boxes;
  for (QLineEdit* t : Text1) boxes << t->text();
  QString message;
  if (!TemplateScoring::score(boxes, CurrentTest(), &message)) {
    Dialogs::message(this, message);
    return;
  }
  if (!openReportWindow()) return;  // the typed scores stay in the boxes
  close();
}

void frmmmpi20::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ApplyLayout(layout_, this);
}
