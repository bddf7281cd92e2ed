// Records of named subjects stored as a finished test stores them: with answers (item 8 left
// unanswered) or without, and the subject's own agreement.
#pragma once

#include "core/records/SaveRecord.h"
#include "core/report/ReportBuilder.h"
#include "core/store/Cursor.h"
#include "core/store/DataFolder.h"
#include "support/ReportFixture.h"

#include <gtest/gtest.h>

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
