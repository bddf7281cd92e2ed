// A failed check shows Qt's strings as the text they hold.
#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <QStringList>

TEST(QtPrinters, StringsAreShownAsTheirText) {
  EXPECT_EQ(::testing::PrintToString(QStringLiteral("姓名太长")), "\"姓名太长\"");
  EXPECT_EQ(::testing::PrintToString(QStringList{QStringLiteral("甲"), QStringLiteral("乙")}), "{ \"甲\", \"乙\" }");
  EXPECT_EQ(::testing::PrintToString(QString()), "\"\"");
}
