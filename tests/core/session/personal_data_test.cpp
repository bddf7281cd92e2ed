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

// A control character in any of the nine texts is refused with the field's column named; what people
// type (blanks, full-width characters, punctuation) passes.
TEST(PersonalData, ControlCharactersAreRefusedNamingTheField) {
  EXPECT_EQ(PersonalData::textFault(filled()), QString());
  // Where each field of the entry is: a box (index into text) or a list (index into combo).
  const struct {
    const char* column;
    bool box;
    int index;
  } fields[] = {{"姓名", true, 0}, {"年龄", true, 1},  {"职业", true, 2},  {"民族", true, 3}, {"测试日期", true, 4},
                {"地址", true, 5}, {"性别", false, 0}, {"文化", false, 1}, {"来源", false, 2}};
  const QString hostile[] = {QStringLiteral("a") + QChar(0) + QString(10000, QLatin1Char('x')),
                             QStringLiteral("张\t三"),
                             QStringLiteral("张三\n"),
                             QStringLiteral("\r张三"),
                             QStringLiteral("张") + QChar(0x1B) + QStringLiteral("[2J"),
                             QStringLiteral("张") + QChar(0x7F),
                             QStringLiteral("张") + QChar(0x85),
                             QStringLiteral("张") + QChar(0x2028) + QStringLiteral("三")};
  for (const auto& f : fields)
    for (const QString& text : hostile) {
      PersonalData::Entry e = filled();
      (f.box ? e.text[f.index] : e.combo[f.index]) = text;
      const QString why = PersonalData::textFault(e);
      EXPECT_TRUE(why.startsWith(QStringLiteral("“%1”中有控制字符").arg(QString::fromUtf8(f.column))))
          << f.column << ": " << why.toStdString();
    }
  PersonalData::Entry fine = filled();
  fine.text[0] = QStringLiteral("　欧阳 小明·Ａ ");
  fine.text[5] = QStringLiteral("北京市（海淀区）#3-2，“东”门");
  EXPECT_EQ(PersonalData::textFault(fine), QString());
}
