// Stored records of one subject tested several times, for the comparison tests.
#pragma once

#include "core/store/DataFolder.h"
#include "core/store/Database.h"

#include <gtest/gtest.h>
#include <QSqlError>
#include <QSqlQuery>

// Appends a record of this subject, test date ("yyyy-MM-dd") and raw scores; its ID.
inline qint64 addTestRecord(const QString& name, const QString& sex, const QString& date,
                            const std::array<int, 14>& raw) {
  QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
  q.prepare(QStringLiteral(
      "INSERT INTO \"user\" (\"姓名\", \"性别\", \"年龄\", \"文化\", \"职业\", \"民族\", \"来源\", \"地址\", "
      "\"测试日期\", "
      "\"L\", \"F\", \"K\", \"HY\", \"D\", \"HS\", \"Pd\", \"mf-m\", \"mf-f\", \"Pa\", \"Pt\", \"Sc\", \"Ma\", \"Si\") "
      "VALUES (?, ?, 30, '本科', '教师', '汉', '门诊', '', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
  q.addBindValue(name);
  q.addBindValue(sex);
  q.addBindValue(date);
  for (int r : raw) q.addBindValue(r);
  EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
  return q.lastInsertId().toLongLong();
}

// Three tests of 李明 (male), given out of date order, and one of another subject of the same name.
struct RetestRecords {
  qint64 second, first, third, otherSex;
  RetestRecords() {
    second = addTestRecord(QStringLiteral("李明"), QStringLiteral("男"), QStringLiteral("2024-06-01"),
                           {4, 14, 12, 24, 28, 14, 22, 26, 30, 16, 20, 34, 20, 36});
    first = addTestRecord(QStringLiteral("李明"), QStringLiteral("男"), QStringLiteral("2023-11-20"),
                          {3, 12, 14, 25, 30, 12, 22, 30, 33, 14, 20, 30, 22, 35});
    third = addTestRecord(QStringLiteral("李明"), QStringLiteral("男"), QStringLiteral("2025-01-15"),
                          {5, 20, 10, 30, 36, 20, 30, 28, 31, 20, 30, 45, 25, 40});
    otherSex = addTestRecord(QStringLiteral("李明"), QStringLiteral("女"), QStringLiteral("2024-02-02"),
                             {3, 12, 14, 25, 30, 12, 22, 30, 33, 14, 20, 30, 22, 35});
  }
};
