// What the sitting tests share: answer patterns, a subject's fields as a page sends them, and the
// record a finished place must have become, worked out apart from the sitting's code.
#pragma once

#include "core/base/FactorOrder.h"
#include "core/records/StoredAnswers.h"
#include "core/session/Consent.h"
#include "core/session/CurrentTest.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "support/ReferenceScoring.h"

#include <gtest/gtest.h>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>

namespace SittingFixture {

// 399 answers of '1' and '2' that differ from seed to seed; `blanks` items from the end left '0'.
inline QByteArray pattern(int seed, int blanks = 0) {
  QByteArray a(399, '0');
  quint32 x = quint32(seed) * 2654435761u + 12345u;
  for (int i = 0; i < 399 - blanks; ++i) {
    x = x * 1103515245u + 12345u;
    a[i] = (x >> 16) & 1 ? '1' : '2';
  }
  return a;
}

// What the page sends when the subject taps 同意 under the notice in force.
inline QJsonObject agreement() { return QJsonObject{{QStringLiteral("version"), Consent::noticeVersion()}}; }

inline QJsonObject fields(int n, const QString& sex) {
  return QJsonObject{{QStringLiteral("name"), QStringLiteral("受试者%1").arg(n)},
                     {QStringLiteral("sex"), sex},
                     {QStringLiteral("age"), QStringLiteral("%1岁").arg(18 + n % 40)},
                     {QStringLiteral("education"), QStringLiteral("本科")},
                     {QStringLiteral("occupation"), QStringLiteral("学生")},
                     {QStringLiteral("nation"), QStringLiteral("汉")},
                     {QStringLiteral("source"), QStringLiteral("学校")},
                     {QStringLiteral("address"), QStringLiteral("某市某路%1号").arg(n)}};
}

// The scores of these answers by the step-by-step procedure on the store's own cursors: the answers
// are written into this seat's answer sheet first (which the sitting never touches).
inline CurrentTestRecord reference(const QByteArray& answers, const QString& sex) {
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  QSqlQuery q(db);
  EXPECT_TRUE(db.transaction());
  q.prepare(QStringLiteral("UPDATE \"Achievement\" SET \"keys\" = ? WHERE \"ID\" = ?"));
  for (int i = 0; i < 399; ++i) {
    q.addBindValue(answers[i] == '1'   ? QStringLiteral("是")
                   : answers[i] == '2' ? QStringLiteral("否")
                                       : QStringLiteral(""));
    q.addBindValue(i + 1);
    EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
  }
  EXPECT_TRUE(db.commit());
  CurrentTestRecord test;
  test.sex = sex;
  QString error;
  EXPECT_TRUE(referenceScoreTest(test, &error)) << error.toStdString();
  return test;
}

// The record stored as number id: its name, sex, the 14 raw scores and the answers kept with it.
struct Stored {
  QString name, sex, source;
  Scores raw{};
  QByteArray answers;
  bool found = false;
};

inline Stored stored(qint64 id) {
  Stored s;
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  QSqlQuery q(db);
  q.prepare(QStringLiteral("SELECT %1, * FROM \"user\" WHERE \"ID\" = ?").arg(Db::rowKey(db, QStringLiteral("user"))));
  q.addBindValue(id);
  EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
  if (!q.next()) return s;
  s.found = true;
  s.name = q.value(QStringLiteral("姓名")).toString();
  s.sex = q.value(QStringLiteral("性别")).toString();
  s.source = q.value(QStringLiteral("来源")).toString();
  const QStringList names = FactorOrder::typeStrings();
  for (int i = 0; i < 14; ++i) s.raw[size_t(i)] = int16_t(q.value(names[i]).toInt());
  s.answers = StoredAnswers::load(db, q.value(0).toLongLong());
  return s;
}

}  // namespace SittingFixture
