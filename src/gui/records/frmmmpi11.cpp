// Query by age: one condition on 年龄.
#include "gui/records/frmmmpi11.h"

#include "core/print/Fonts.h"

frmmmpi11::frmmmpi11()
    : NumericQueryWindow(QStringLiteral("明尼苏达多相人格测定按年龄段查询"), 5310, 3015,
                         QStringLiteral("按年龄查询，请输入查询条件："), Fonts::song(14.25, true),
                         QStringLiteral("年龄"), QStringLiteral("年龄")) {}
