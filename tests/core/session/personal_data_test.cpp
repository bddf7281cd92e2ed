// The personal-data rules: every field must hold text, and how each text is stored.
#include "core/session/PersonalData.h"

#include <gtest/gtest.h>

namespace {
PersonalData::Entry filled() {
  PersonalData::Entry e;
  e.text = {QStringLiteral("张三"), QStringLiteral("25"),         QStringLiteral("教师"),
            QStringLiteral("汉"),   QStringLiteral("2003.09.05"), QStringLiteral("北京市海淀区")};
  e.combo = {QStringLiteral("男"), QStringLiteral("本科"), QStringLiteral("咨询")};
  return e;
}
}  // namespace

TEST(PersonalData, EveryBoxAndListMustHoldText) {
  EXPECT_TRUE(PersonalData::complete(filled()));
  for (int i = 0; i < 6; ++i) {
    PersonalData::Entry e = filled();
    e.text[i].clear();
    EXPECT_FALSE(PersonalData::complete(e)) << "box " << i;
    e.text[i] = QStringLiteral("   ");
    EXPECT_TRUE(PersonalData::complete(e)) << "blank box " << i;
  }
  for (int i = 0; i < 3; ++i) {
    PersonalData::Entry e = filled();
    e.combo[i].clear();
    EXPECT_FALSE(PersonalData::complete(e)) << "list " << i;
  }
  EXPECT_EQ(PersonalData::incompleteMessage(), QStringLiteral("请把资料填全！"));
}

TEST(PersonalData, StoringTrimsTheBoxesButNotTheEditableLists) {
  PersonalData::Entry e;
  e.text = {QStringLiteral("  张三 "), QStringLiteral(" 25岁"),      QStringLiteral(" 教师　"),
            QStringLiteral("   "),     QStringLiteral(" 2003.9.5 "), QStringLiteral("\t北京市 海淀区 ")};
  e.combo = {QStringLiteral("女"), QStringLiteral("  研究生 "), QStringLiteral(" 社区转介 ")};
  CurrentTestRecord t;
  t.raw[0] = 9;
  PersonalData::store(e, t);
  EXPECT_EQ(t.name, QStringLiteral("张三"));
  EXPECT_EQ(t.sex, QStringLiteral("女"));
  EXPECT_EQ(t.age, QStringLiteral("25"));
  EXPECT_EQ(t.education, QStringLiteral("  研究生 "));
  EXPECT_EQ(t.occupation, QStringLiteral("教师"));
  EXPECT_EQ(t.nation, QString());
  EXPECT_EQ(t.test_date, QStringLiteral("2003.9.5"));
  EXPECT_EQ(t.source, QStringLiteral(" 社区转介 "));
  EXPECT_EQ(t.address, QStringLiteral("北京市 海淀区"));
  EXPECT_EQ(t.raw[0], 9);  // only the nine texts are written
}

TEST(PersonalData, AgeIsTheNumberTheTextBeginsWith) {
  const struct {
    const char16_t* typed;
    const char* stored;
  } cases[] = {
      {u"25", "25"}, {u"25岁", "25"}, {u"abc", "0"},    {u"  25 ", "25"}, {u"3.5", "3.5"},  {u"2 5", "25"},
      {u"   ", "0"}, {u"岁25", "0"},  {u"007", "7"},    {u"25.0", "25"},  {u".5", "0.5"},   {u"-3", "-3"},
      {u"+4", "4"},  {u".", "0"},     {u"-", "0"},      {u"１８", "18"},  {u"30-40", "30"}, {u"1.2.3", "1.2"},
      {u"0岁", "0"}, {u"-0", "0"},    {u"12abc", "12"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PersonalData::leadingNumber(QString::fromUtf16(c.typed)), QLatin1String(c.stored))
        << QString::fromUtf16(c.typed).toStdString();
}
