// F−K at its bounds (default and configured) and the omitted-item list.
#include "core/base/Settings.h"
#include "core/scoring/ValidityIndices.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QSettings>

TEST(ValidityIndices, FkReadingAtTheBounds) {
  struct Case {
    int f, k;
    ValidityIndices::FkBounds bounds;
    QString text;
  };
  const ValidityIndices::FkBounds usual;
  const ValidityIndices::FkBounds narrow{5, -3};
  const Case cases[] = {
      {19, 10, usual, QStringLiteral("F−K 指数：+9（在通常范围内；界限 -9 至 +9）")},
      {20, 10, usual, QStringLiteral("F−K 指数：+10（可能夸大症状；界限 -9 至 +9）")},
      {1, 10, usual, QStringLiteral("F−K 指数：-9（在通常范围内；界限 -9 至 +9）")},
      {0, 10, usual, QStringLiteral("F−K 指数：-10（可能掩饰；界限 -9 至 +9）")},
      {10, 10, usual, QStringLiteral("F−K 指数：0（在通常范围内；界限 -9 至 +9）")},
      {15, 10, narrow, QStringLiteral("F−K 指数：+5（在通常范围内；界限 -3 至 +5）")},
      {16, 10, narrow, QStringLiteral("F−K 指数：+6（可能夸大症状；界限 -3 至 +5）")},
      {6, 10, narrow, QStringLiteral("F−K 指数：-4（可能掩饰；界限 -3 至 +5）")},
  };
  for (const Case& c : cases) {
    Scores raw{};
    raw[1] = int16_t(c.f);
    raw[2] = int16_t(c.k);
    EXPECT_EQ(ValidityIndices::fkText(ValidityIndices::fMinusK(raw), c.bounds), c.text);
  }
}

TEST(ValidityIndices, FkBoundsComeFromTheSettings) {
  using Settings::Key;
  QSettings settings;
  settings.remove(Settings::name(Key::FkUpperBound));
  settings.remove(Settings::name(Key::FkLowerBound));
  EXPECT_EQ(ValidityIndices::fkBounds().upper, 9);
  EXPECT_EQ(ValidityIndices::fkBounds().lower, -9);
  Settings::setText(Key::FkUpperBound, QStringLiteral("12"));
  Settings::setText(Key::FkLowerBound, QStringLiteral(" -11"));
  EXPECT_EQ(ValidityIndices::fkBounds().upper, 12);
  EXPECT_EQ(ValidityIndices::fkBounds().lower, -11);
  Settings::setText(Key::FkUpperBound, QStringLiteral("abc"));  // not a number: the default
  EXPECT_EQ(ValidityIndices::fkBounds().upper, 9);
  settings.remove(Settings::name(Key::FkUpperBound));
  settings.remove(Settings::name(Key::FkLowerBound));
}

TEST(ValidityIndices, OmittedItemsForNoneSomeAndAll) {
  QByteArray sheet(399, '1');
  EXPECT_EQ(ValidityIndices::omittedText(ValidityIndices::omittedItems(sheet)),
            QStringLiteral("未答题目（共 0 题）：无"));
  sheet[2] = '0';
  sheet[16] = '0';
  sheet[398] = '0';
  sheet[100] = '2';
  EXPECT_EQ(ValidityIndices::omittedItems(sheet), (QList<int>{3, 17, 399}));
  EXPECT_EQ(ValidityIndices::omittedText(ValidityIndices::omittedItems(sheet)),
            QStringLiteral("未答题目（共 3 题）：3、17、399"));
  const auto all = ValidityIndices::omittedItems(QByteArray(399, '0'));
  ASSERT_TRUE(all);
  EXPECT_EQ(all->size(), 399);
  EXPECT_EQ(all->first(), 1);
  EXPECT_EQ(all->last(), 399);
  EXPECT_TRUE(ValidityIndices::omittedText(all).startsWith(QStringLiteral("未答题目（共 399 题）：1、2、3、")));
  // No sheet (template scoring, a record kept without answers) or a sheet that is not whole.
  for (const QByteArray& none : {QByteArray(), QByteArray(398, '1')}) {
    EXPECT_FALSE(ValidityIndices::omittedItems(none));
    EXPECT_EQ(ValidityIndices::omittedText(ValidityIndices::omittedItems(none)),
              ValidityIndices::omittedNotAvailableText());
  }
}
