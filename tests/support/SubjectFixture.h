// Records of named subjects stored as a finished test stores them: with answers (item 8 left
// unanswered) or without, and the subject's own agreement.
#pragma once

#include "core/records/SaveRecord.h"
#include "core/report/ReportBuilder.h"
#include "core/store/Cursor.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "support/ReportFixture.h"

#include <gtest/gtest.h>
#include <QHash>
#include <QSqlQuery>

// The test in CurrentTest saved as a finished test saves it; its record number.
inline qint64 saveCurrentTest() {
  CurrentTestRecord& t = CurrentTest();
  Report::TakeSnapshots(t);
  Report::RecordTexts texts;
  for (size_t i = 0; i < texts.personalTexts().size(); ++i) *texts.personalTexts()[i] = *t.personalTexts()[i];
  Cursor user;
  EXPECT_TRUE(user.open(DataFolder::recordsDb(), QStringLiteral("user")));
  QString error;
  EXPECT_TRUE(Report::SaveRecord(user, texts, t, &error)) << error.toStdString();
  return user.lastInsertId().toLongLong();
}

inline qint64 storeSubject(const QString& name, const QString& sex, const QString& age, const QString& date,
                           const QString& address, bool withAnswers = true) {
  CurrentTestRecord& t = fillCurrentTest(sex);
  t.name = name;
  t.age = age;
  t.test_date = date;
  t.address = address;
  t.answers = withAnswers ? QByteArray(399, '1') : QByteArray();
  if (withAnswers) t.answers[7] = '0';
  t.consent = Consent::agreeNow(Consent::Way::Subject);
  return saveCurrentTest();
}

// Record ID by name in a table of db (a records table of either store, or a transfer's other side).
inline QHash<QString, qint64> idsByName(const QSqlDatabase& db, const QString& table) {
  QHash<QString, qint64> out;
  QSqlQuery q(db);
  EXPECT_TRUE(q.exec(QStringLiteral("SELECT \"ID\", \"姓名\" FROM %1").arg(Db::quoteIdent(table))));
  while (q.next()) out.insert(q.value(1).toString(), q.value(0).toLongLong());
  return out;
}
