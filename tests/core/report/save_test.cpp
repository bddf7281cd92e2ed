// Saving a report as a row of `user`: trimming, the age number, the date column, both Mf scores, failures.
#include "core/records/SaveRecord.h"
#include "core/report/ReportBuilder.h"
#include "core/session/PersonalData.h"
#include "core/store/Cursor.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "support/ReportFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {
Report::RecordTexts goodTexts() {
  Report::RecordTexts t;
  t.name = QStringLiteral("  李四 ");
  t.sex = QStringLiteral(" 女");
  t.age = QStringLiteral("25岁");
  t.education = QStringLiteral("本科 ");
  t.occupation = QStringLiteral(" 教师");
  t.nation = QStringLiteral("汉 ");
  t.test_date = QStringLiteral(" 2003.09.05 ");
  t.source = QStringLiteral(" 门诊");
  t.address = QStringLiteral("  上海市 2 号  ");
  return t;
}

int userRows() {
  Cursor c;
  EXPECT_TRUE(c.open(DataFolder::recordsDb(), QStringLiteral("user")));
  return c.count();
}
}  // namespace

TEST(SaveRecord, AgeNumber) {
  const std::pair<const char*, double> cases[] = {{"25", 25},   {"25岁", 25},   {"", 0},     {"abc", 0},
                                                  {" 25 ", 25}, {"25.5", 25.5}, {"岁25", 0}, {"-3", -3}};
  for (auto [text, age] : cases) EXPECT_EQ(PersonalData::ageNumber(QString::fromUtf8(text)), age) << text;
  EXPECT_EQ(PersonalData::ageNumber(QStringLiteral("1e999")), std::nullopt);
}

TEST(SaveRecord, StoreDate) {
  const std::pair<const char*, const char*> good[] = {{"2003.09.05", "2003-09-05"},   {"2003.9.5", "2003-09-05"},
                                                      {"2003-09-05", "2003-09-05"},   {"2003/9/5", "2003-09-05"},
                                                      {"2003年9月5日", "2003-09-05"}, {" 2024.02.29 ", "2024-02-29"}};
  for (auto [text, stored] : good)
    EXPECT_EQ(PersonalData::storeDate(QString::fromUtf8(text)), QString::fromLatin1(stored)) << text;
  for (const char* bad : {"", "abc", "2003.13.01", "2003.02.30", "2023.02.29", "03.09.05", "2003.09-05",
                          "2003.09.05 10:00", "２００３.09.05", "2003.09"})
    EXPECT_EQ(PersonalData::storeDate(QString::fromUtf8(bad)), std::nullopt) << bad;
}

TEST(SaveRecord, GoodSaveWritesEveryColumn) {
  TestDataFolder folder;
  CurrentTestRecord& test = fillCurrentTest(QStringLiteral("女"));
  Report::TakeSnapshots(test);
  // Opened to append, as the save window does: nothing is read until the move after the insert.
  Cursor user;
  ASSERT_TRUE(user.openForAppend(Db::open(DataFolder::recordsDb(), Db::Kind::Ours), QStringLiteral("user")));
  const int before = user.count();
  QString error;
  ASSERT_TRUE(Report::SaveRecord(user, goodTexts(), test, &error)) << error.toStdString();
  ASSERT_EQ(user.count(), before + 1);

  user.moveLast();
  EXPECT_EQ(user.text(QStringLiteral("姓名")), QStringLiteral("李四"));
  EXPECT_EQ(user.text(QStringLiteral("性别")), QStringLiteral("女"));
  EXPECT_EQ(user.field(QStringLiteral("年龄")).toDouble(), 25.0);
  EXPECT_EQ(user.text(QStringLiteral("文化")), QStringLiteral("本科"));
  EXPECT_EQ(user.text(QStringLiteral("职业")), QStringLiteral("教师"));
  EXPECT_EQ(user.text(QStringLiteral("民族")), QStringLiteral("汉"));
  EXPECT_EQ(user.text(QStringLiteral("来源")), QStringLiteral("门诊"));
  EXPECT_EQ(user.text(QStringLiteral("地址")), QStringLiteral("  上海市 2 号  "));
  EXPECT_EQ(user.text(QStringLiteral("测试日期")), QStringLiteral("2003-09-05"));
  // All 14 raw scores by name, both Mf scores although the report showed only mf-f.
  for (int i = 0; i < 14; ++i)
    EXPECT_EQ(user.field(test.snapshot_names[i]).toInt(), test.snapshot_raw[i]) << test.snapshot_names[i].toStdString();
  EXPECT_EQ(user.field(QStringLiteral("mf-m")).toInt(), 30);
  EXPECT_EQ(user.field(QStringLiteral("mf-f")).toInt(), 33);
  // Positions 10..23 hold the scores in factor order.
  for (int i = 0; i < 14; ++i) EXPECT_EQ(user.field(10 + i).toInt(), test.raw[i]);
}

TEST(SaveRecord, RefusedValuesStoreNothingAndARetryStoresOneRow) {
  TestDataFolder folder;
  CurrentTestRecord& test = fillCurrentTest();
  Report::TakeSnapshots(test);
  Cursor user;
  ASSERT_TRUE(user.open(DataFolder::recordsDb(), QStringLiteral("user")));
  const int before = userRows();

  struct Case {
    const char* what;
    void (*change)(Report::RecordTexts&);
  };
  const Case cases[] = {
      {"date not a date", [](Report::RecordTexts& t) { t.test_date = QStringLiteral("昨天"); }},
      {"empty date", [](Report::RecordTexts& t) { t.test_date.clear(); }},
      {"impossible date", [](Report::RecordTexts& t) { t.test_date = QStringLiteral("2003.02.30"); }},
      {"name longer than its column", [](Report::RecordTexts& t) { t.name = QString(51, QChar(0x738B)); }},
      {"sex longer than its column", [](Report::RecordTexts& t) { t.sex = QString(11, QLatin1Char('x')); }},
      {"address longer than its column", [](Report::RecordTexts& t) { t.address = QString(256, QLatin1Char(' ')); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Report::RecordTexts texts = goodTexts();
    c.change(texts);
    QString error;
    EXPECT_FALSE(Report::SaveRecord(user, texts, test, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(userRows(), before);
  }
  {
    SCOPED_TRACE("a score column that does not exist");
    CurrentTestRecord wrong = test;
    wrong.snapshot_names[3] = QStringLiteral("Hy2");
    EXPECT_FALSE(Report::SaveRecord(user, goodTexts(), wrong));
    wrong.snapshot_names.clear();
    EXPECT_FALSE(Report::SaveRecord(user, goodTexts(), wrong));
    EXPECT_EQ(userRows(), before);
  }
  // A name exactly as long as its column is taken; the failed tries left nothing pending.
  Report::RecordTexts texts = goodTexts();
  texts.name = QString(50, QChar(0x738B));
  ASSERT_TRUE(Report::SaveRecord(user, texts, test));
  EXPECT_EQ(userRows(), before + 1);
  user.moveLast();
  EXPECT_EQ(user.text(QStringLiteral("姓名")), texts.name);
  EXPECT_EQ(user.text(QStringLiteral("测试日期")), QStringLiteral("2003-09-05"));
}
