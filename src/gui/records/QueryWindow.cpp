// The query windows' shared frame: 确 定 hands the condition to the record list, 退 出 goes back.
#include "gui/records/QueryWindow.h"
#include "gui/kit/Controls.h"

#include "core/print/Fonts.h"
#include "gui/kit/Keys.h"
#include "gui/kit/Layout.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/records/Commands.h"

#include <QKeySequence>
#include <QLabel>
#include <QPushButton>

namespace {
QRect place(const QRect& t) { return twipsRect(t.x(), t.y(), t.width(), t.height()); }
}  // namespace

QueryWindow::QueryWindow(const Design& design) : okPlace_(design.okPlace), quitPlace_(design.quitPlace) {
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(design.caption);
  setFixedSize(twips(design.width), twips(design.height));

  Label1 = new QLabel(design.heading, this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setFont(design.headingFont);
  Label1->setGeometry(place(design.headingPlace));
  Label2 = new QLabel(design.columnLabel, this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setFont(Fonts::song(10.5));
  Label2->setGeometry(place(design.labelPlace));
}

void QueryWindow::addButtons() {
  Command1 = makeButton(this, "Command1", QStringLiteral("确 定"), place(okPlace_));
  Command1->setDefault(true);
  Command2 = makeButton(this, "Command2", QStringLiteral("退 出"), place(quitPlace_));
  connect(Command1, &QPushButton::clicked, this, &QueryWindow::accept);
  connect(Command2, &QPushButton::clicked, this, &QueryWindow::quit);

  // Enter searches from any box (a focused button is pressed itself); Esc leaves.
  enterAndEscape(this, Command1, Command2);
  CenterForm(this);
}

void QueryWindow::accept() {
  OpenRecordList(condition());
  close();
}

void QueryWindow::quit() {
  WindowRegistry::bringMainToFront();
  close();
}
