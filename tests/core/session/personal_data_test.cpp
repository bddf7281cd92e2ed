// The personal-data rules: what a new subject's data must be, and how each text is stored.
#include "core/session/PersonalData.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <string_view>

namespace {
PersonalData::Entry filled() {
  PersonalData::Entry e;
  e.text = {QStringLiteral("张三"), QStringLiteral("25"),         QStringLiteral("教师"),
            QStringLiteral("汉"),   QStringLiteral("2003.09.05"), QStringLiteral("北京市海淀区")};
  e.combo = {QStringLiteral("男"), QStringLiteral("本科"), QStringLiteral("咨询")};
  return e;
}
}  // namespace

TEST(PersonalData, EveryBoxAndListMustHoldMoreThanBlanks) {
  EXPECT_EQ(PersonalData::fault(PersonalData::texts(filled())), QString());
  const char* boxes[] = {"姓名", "年龄", "职业", "民族", "测试日期", "地址"};
  const char* lists[] = {"性别", "文化", "来源"};
  for (int i = 0; i < 6; ++i)
    for (const QString& empty : {QString(), QStringLiteral("   "), QStringLiteral("\u3000")}) {
      PersonalData::Entry e = filled();
      e.text[i] = empty;
      EXPECT_EQ(PersonalData::fault(PersonalData::texts(e)),
                QStringLiteral("请把资料填全！“%1”还没有填写。").arg(QString::fromUtf8(boxes[i])));
    }
  for (int i = 0; i < 3; ++i) {
    PersonalData::Entry e = filled();
    e.combo[i] = QStringLiteral(" ");
    EXPECT_EQ(PersonalData::fault(PersonalData::texts(e)),
              QStringLiteral("请把资料填全！“%1”还没有填写。").arg(QString::fromUtf8(lists[i])));
  }
}

// The one rule for a new subject's data (the window, the tool's sheets, the sitting page, saving):
// each refusal names its field; the first faulty field in entry order is the one named.
TEST(PersonalData, ANewSubjectsDataIsRefusedNamingTheField) {
  const struct {
    const char* field;  // the member of PersonalTexts changed
    QString value;
    const char* says;  // "" when taken
  } cases[] = {
      {"name", QString(60, QChar(0x738B)), "姓名太长：最多 50 个字，这里有 60 个。"},
      {"name", QString(50, QChar(0x738B)), ""},
      {"name", QStringLiteral("  ") + QString(50, QChar(0x738B)) + QStringLiteral(" "), ""},  // trimmed when saved
      {"name", QStringLiteral("\U00020000").repeated(50), ""},  // a pair of surrogates is one character
      {"address", QString(256, QChar(0x8DEF)), "地址太长：最多 255 个字，这里有 256 个。"},
      {"occupation", QString(51, u'x'), "职业太长"},
      {"sex", QStringLiteral("未知"), "性别只能选“男”或“女”。"},
      {"age", QStringLiteral("200"), "年龄应是 1 到 120 之间的数字（岁），这里是“200”。"},
      {"age", QStringLiteral("0"), "年龄"},
      {"age", QStringLiteral("-5"), "年龄"},
      {"age", QStringLiteral("1e6"), "年龄"},
      {"age", QStringLiteral("999999999"), "年龄"},
      {"age", QStringLiteral("abc"), "年龄"},
      {"age", QStringLiteral("12abc"), "年龄"},
      {"age", QStringLiteral("2 5"), "年龄"},
      {"age", QStringLiteral("25岁"), ""},
      {"age", QStringLiteral(" 25 "), ""},
      {"age", QStringLiteral("１８"), ""},
      {"age", QStringLiteral("120"), ""},
      {"age", QStringLiteral("1"), ""},
      {"age", QStringLiteral("25.5"), ""},
      {"test_date", QStringLiteral("2003.02.30"), "测试日期不是日期：“2003.02.30”"},
      {"test_date", QStringLiteral("昨天"), "测试日期"},
      {"test_date", QStringLiteral("2003年9月5日"), ""},
      {"education", QStringLiteral("研究生"), ""},  // the window's list takes a typed text
      {"source", QStringLiteral("社区转介"), ""},
  };
  for (const auto& c : cases) {
    PersonalTexts t = PersonalData::texts(filled());
    const std::array<QString*, 9> member = t.personalTexts();
    const char* names[] = {"name", "sex", "age", "education", "occupation", "nation", "test_date", "source", "address"};
    const int at = int(std::find_if(std::begin(names), std::end(names),
                                    [&](const char* n) { return std::string_view(n) == c.field; }) -
                       std::begin(names));
    ASSERT_LT(at, 9) << c.field;
    *member[at] = c.value;
    const QString why = PersonalData::fault(t);
    if (*c.says == 0)
      EXPECT_EQ(why, QString()) << c.field << " " << c.value.toStdString();
    else
      EXPECT_TRUE(why.startsWith(QString::fromUtf8(c.says)))
          << c.field << " " << c.value.toStdString() << ": " << why.toStdString();
  }
  // The sitting page offers education, and the source unless the sitting gives it, only as lists.
  PersonalTexts t = PersonalData::texts(filled());
  t.education = QStringLiteral("研究生");
  EXPECT_TRUE(PersonalData::fault(t, {true, true}).startsWith(QStringLiteral("文化请从列表中选择")));
  t.education = QStringLiteral("高中");
  t.source = QStringLiteral("社区转介");
  EXPECT_TRUE(PersonalData::fault(t, {true, true}).startsWith(QStringLiteral("来源请从列表中选择")));
  EXPECT_EQ(PersonalData::fault(t, {true, false}), QString());
  // The first faulty field in entry order is named.
  t.name.clear();
  t.age = QStringLiteral("200");
  EXPECT_EQ(PersonalData::fault(t), QStringLiteral("请把资料填全！“姓名”还没有填写。"));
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
      const QString why = PersonalData::fault(PersonalData::texts(e));
      EXPECT_TRUE(why.startsWith(QStringLiteral("“%1”中有控制字符").arg(QString::fromUtf8(f.column))))
          << f.column << ": " << why.toStdString();
    }
  PersonalData::Entry fine = filled();
  fine.text[0] = QStringLiteral("　欧阳 小明·Ａ ");
  fine.text[5] = QStringLiteral("北京市（海淀区）#3-2，“东”门");
  EXPECT_EQ(PersonalData::fault(PersonalData::texts(fine)), QString());
}
