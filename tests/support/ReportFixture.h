// A test in hand for the report tests: personal data and scores as scoring leaves them.
#pragma once

#include "core/scoring/Scoring.h"
#include "core/scoring/ScaleNames.h"
#include "core/session/CurrentTest.h"

#include <gtest/gtest.h>

// Fills CurrentTest with a subject and these raw scores, T-scores from the folder's norms.
inline CurrentTestRecord& fillCurrentTest(const QString& sex = QStringLiteral("女"),
                                          Scores raw = {3, 12, 14, 25, 30, 12, 22, 30, 33, 14, 20, 30, 22, 35}) {
  fillScaleNames();
  CurrentTestRecord& t = CurrentTest();
  t.clearForNewTest();
  t.name = QStringLiteral("张三");
  t.sex = sex;
  t.age = QStringLiteral("25");
  t.education = QStringLiteral("本科");
  t.occupation = QStringLiteral("教师");
  t.nation = QStringLiteral("汉");
  t.test_date = QStringLiteral("2024.05.06");
  t.source = QStringLiteral("咨询");
  t.address = QStringLiteral("北京市海淀区 1 号");
  t.raw = raw;
  t.unanswered = 0;
  QString error;
  EXPECT_TRUE(Scoring::LoadAllNorms(t, &error)) << error.toStdString();
  EXPECT_TRUE(Scoring::ComputeTScores(t, &error)) << error.toStdString();
  return t;
}
