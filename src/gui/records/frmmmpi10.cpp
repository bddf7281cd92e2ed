// Query by sex: records whose 性别 equals the chosen or typed text.
#include "gui/records/frmmmpi10.h"

#include "core/print/Fonts.h"
#include "gui/kit/Layout.h"

#include <QComboBox>

frmmmpi10::frmmmpi10()
    : QueryWindow({QStringLiteral("明尼苏达多相人格测定（MMPI）按性别查询"), 4620, 2805,
                   QStringLiteral("按性别查询，请输入查询条件："), Fonts::kai(12, true), QRect(360, 240, 4140, 390),
                   QStringLiteral("性别:"), QRect(720, 1110, 720, 300), QRect(720, 1920, 1095, 375),
                   QRect(2640, 1920, 1095, 375)}) {
  Combo1 = new QComboBox(this);
  Combo1->setObjectName(QStringLiteral("Combo1"));
  Combo1->setEditable(true);
  Combo1->setInsertPolicy(QComboBox::NoInsert);
  Combo1->addItems({QStringLiteral("男"), QStringLiteral("女")});
  Combo1->setCurrentIndex(-1);
  Combo1->setEditText(QString());
  Combo1->setGeometry(twipsRect(1440, 1065, 1800, 330));
  addButtons();
}

RecordQueryRecord frmmmpi10::condition() const {
  return {QStringLiteral("性别"), QStringLiteral("="), Combo1->currentText(), QString()};
}
