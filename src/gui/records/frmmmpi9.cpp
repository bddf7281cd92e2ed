// Query by name: records whose 姓名 equals the typed text.
#include "gui/records/frmmmpi9.h"

#include "core/print/Fonts.h"
#include "gui/kit/Layout.h"

#include <QLineEdit>

// Builds the name query on QueryWindow, which takes the texts and positions; the field is created
// before addButtons so that it comes ahead of the buttons in the default tab order.
frmmmpi9::frmmmpi9()
    : QueryWindow({QStringLiteral("明尼苏达多相人格测定（MMPI）报告查询（2）"), 5100, 3150,
                   QStringLiteral("按姓名查询，请输入查询条件："), Fonts::kai(14.25, true), QRect(360, 240, 4620, 420),
                   QStringLiteral("姓名:"), QRect(720, 1170, 720, 300), QRect(1080, 2160, 1095, 375),
                   QRect(2880, 2160, 1095, 375)}) {
  Text1 = new QLineEdit(this);
  Text1->setObjectName(QStringLiteral("Text1"));
  Text1->setGeometry(twipsRect(1440, 1125, 2760, 330));
  addButtons();
}

// Passes the text as typed, compared with = and not as a pattern.
RecordQueryRecord frmmmpi9::condition() const {
  return {QStringLiteral("姓名"), QStringLiteral("="), Text1->text(), QString()};
}
