// Query by serial number: one condition on ID.
#include "gui/records/frmmmpi7.h"

#include "core/print/Fonts.h"

frmmmpi7::frmmmpi7()
    : NumericQueryWindow(QStringLiteral("明尼苏达多相人格测定报告查询（1）"), 5580, 3240,
                         QStringLiteral("按序号查询，请输入查询条件："), Fonts::kai(14.25, true),
                         QStringLiteral("序号"), QStringLiteral("ID")) {}
