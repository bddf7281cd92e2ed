// Query by sex: records whose 性别 equals the chosen or typed text.
#include "records/frmmmpi10.h"

#include "records/Commands.h"
#include "shell/Fonts.h"
#include "shell/Layout.h"
#include "shell/WindowRegistry.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

frmmmpi10::frmmmpi10() {
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("明尼苏达多相人格测定（MMPI）按性别查询"));
  setFixedSize(twips(4620), twips(2805));

  Label1 = new QLabel(QStringLiteral("按性别查询，请输入查询条件："), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setFont(Fonts::kai(12, true));
  Label1->setGeometry(twipsRect(360, 240, 4140, 390));
  Label2 = new QLabel(QStringLiteral("性别:"), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setFont(Fonts::song(10.5));
  Label2->setGeometry(twipsRect(720, 1110, 720, 300));
  Combo1 = new QComboBox(this);
  Combo1->setObjectName(QStringLiteral("Combo1"));
  Combo1->setEditable(true);
  Combo1->setInsertPolicy(QComboBox::NoInsert);
  Combo1->addItems({QStringLiteral("男"), QStringLiteral("女")});
  Combo1->setCurrentIndex(-1);
  Combo1->setEditText(QString());
  Combo1->setGeometry(twipsRect(1440, 1065, 1800, 330));
  Command1 = new QPushButton(QStringLiteral("确 定"), this);
  Command1->setObjectName(QStringLiteral("Command1"));
  Command1->setGeometry(twipsRect(720, 1920, 1095, 375));
  Command2 = new QPushButton(QStringLiteral("退 出"), this);
  Command2->setObjectName(QStringLiteral("Command2"));
  Command2->setGeometry(twipsRect(2640, 1920, 1095, 375));

  connect(Command1, &QPushButton::clicked, this, [this] {
    OpenRecordList({QStringLiteral("性别"), QStringLiteral("="), Combo1->currentText(), QString()});
    close();
  });
  connect(Command2, &QPushButton::clicked, this, [this] {
    WindowRegistry::bringMainToFront();
    close();
  });
  CenterForm(this);
}
