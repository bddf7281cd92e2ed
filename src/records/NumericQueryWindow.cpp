// The numeric query windows: the operator box shows the second value only for "between".
#include "records/NumericQueryWindow.h"

#include "records/Commands.h"
#include "shell/Fonts.h"
#include "shell/Layout.h"
#include "shell/WindowRegistry.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

NumericQueryWindow::NumericQueryWindow(const QString& caption, int widthTwips, int heightTwips, const QString& heading,
                                       const QFont& headingFont, const QString& columnLabel, const QString& column)
    : column_(column) {
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(caption);
  setFixedSize(twips(widthTwips), twips(heightTwips));

  Label1 = new QLabel(heading, this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setFont(headingFont);
  Label1->setGeometry(twipsRect(360, 240, widthTwips - 480, 420));

  Label2 = new QLabel(columnLabel, this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setFont(Fonts::song(10.5));
  Label2->setGeometry(twipsRect(360, 1110, 600, 300));

  Combo1 = new QComboBox(this);
  Combo1->setObjectName(QStringLiteral("Combo1"));
  Combo1->setEditable(true);
  Combo1->setInsertPolicy(QComboBox::NoInsert);
  Combo1->addItems({QStringLiteral("="), QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("between")});
  Combo1->setCurrentIndex(0);
  Combo1->setGeometry(twipsRect(960, 1065, 1260, 330));

  Text1 = new QLineEdit(this);
  Text1->setObjectName(QStringLiteral("Text1"));
  Text1->setGeometry(twipsRect(2280, 1065, 1140, 330));

  Label3 = new QLabel(this);
  Label3->setObjectName(QStringLiteral("Label3"));
  Label3->setAlignment(Qt::AlignCenter);
  Label3->setGeometry(twipsRect(3420, 1110, 510, 300));
  Label3->hide();

  Text2 = new QLineEdit(this);
  Text2->setObjectName(QStringLiteral("Text2"));
  Text2->setGeometry(twipsRect(3930, 1065, 1140, 330));
  Text2->hide();

  Command1 = new QPushButton(QStringLiteral("确 定"), this);
  Command1->setObjectName(QStringLiteral("Command1"));
  Command1->setGeometry(twipsRect(1200, heightTwips - 1080, 1095, 375));
  Command2 = new QPushButton(QStringLiteral("退 出"), this);
  Command2->setObjectName(QStringLiteral("Command2"));
  Command2->setGeometry(twipsRect(widthTwips - 2295, heightTwips - 1080, 1095, 375));

  // Only choosing an entry (mouse, arrow keys) runs the operator steps; typing alone does not.
  connect(Combo1, &QComboBox::activated, this, &NumericQueryWindow::operatorChosen);
  connect(Command1, &QPushButton::clicked, this, &NumericQueryWindow::accept);
  connect(Command2, &QPushButton::clicked, this, [this] {
    WindowRegistry::bringMainToFront();
    close();
  });
  CenterForm(this);
}

void NumericQueryWindow::operatorChosen() {
  const bool between = Combo1->currentText().trimmed() == QLatin1String("between");
  if (between) {
    Label3->setText(QStringLiteral("and"));
  } else {
    Label3->setText(QString());
    Text2->clear();
  }
  Label3->setVisible(between);
  Text2->setVisible(between);
}

void NumericQueryWindow::accept() {
  OpenRecordList({column_, Combo1->currentText(), Text1->text(), Text2->text()});
  close();
}
