// The numeric query windows: the operator box shows the second value only for "between".
#include "gui/records/NumericQueryWindow.h"

#include "gui/kit/Layout.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

NumericQueryWindow::NumericQueryWindow(const QString& caption, int widthTwips, int heightTwips, const QString& heading,
                                       const QFont& headingFont, const QString& columnLabel, const QString& column)
    : QueryWindow({caption, widthTwips, heightTwips, heading, headingFont, QRect(360, 240, widthTwips - 480, 420),
                   columnLabel, QRect(360, 1110, 600, 300), QRect(1200, heightTwips - 1080, 1095, 375),
                   QRect(widthTwips - 2295, heightTwips - 1080, 1095, 375)}),
      column_(column) {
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

  // Only choosing an entry (mouse, arrow keys) runs the operator steps; typing alone does not.
  connect(Combo1, &QComboBox::activated, this, &NumericQueryWindow::operatorChosen);
  addButtons();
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

RecordQueryRecord NumericQueryWindow::condition() const {
  return {column_, Combo1->currentText(), Text1->text(), Text2->text()};
}
