// Query by name: records whose 姓名 equals the typed text.
#include "records/frmmmpi9.h"

#include "records/Commands.h"
#include "shell/Fonts.h"
#include "shell/Layout.h"
#include "shell/WindowRegistry.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

frmmmpi9::frmmmpi9() {
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("明尼苏达多相人格测定（MMPI）报告查询（2）"));
  setFixedSize(twips(5100), twips(3150));

  Label1 = new QLabel(QStringLiteral("按姓名查询，请输入查询条件："), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setFont(Fonts::kai(14.25, true));
  Label1->setGeometry(twipsRect(360, 240, 4620, 420));
  Label2 = new QLabel(QStringLiteral("姓名:"), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setFont(Fonts::song(10.5));
  Label2->setGeometry(twipsRect(720, 1170, 720, 300));
  Text1 = new QLineEdit(this);
  Text1->setObjectName(QStringLiteral("Text1"));
  Text1->setGeometry(twipsRect(1440, 1125, 2760, 330));
  Command1 = new QPushButton(QStringLiteral("确 定"), this);
  Command1->setObjectName(QStringLiteral("Command1"));
  Command1->setGeometry(twipsRect(1080, 2160, 1095, 375));
  Command2 = new QPushButton(QStringLiteral("退 出"), this);
  Command2->setObjectName(QStringLiteral("Command2"));
  Command2->setGeometry(twipsRect(2880, 2160, 1095, 375));

  connect(Command1, &QPushButton::clicked, this, [this] {
    OpenRecordList({QStringLiteral("姓名"), QStringLiteral("="), Text1->text(), QString()});
    close();
  });
  connect(Command2, &QPushButton::clicked, this, [this] {
    WindowRegistry::bringMainToFront();
    close();
  });
  CenterForm(this);
}
