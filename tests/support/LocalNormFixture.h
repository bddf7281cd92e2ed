// A stored local norm set with the same mean and deviation on every scale, so its T-score is easy to
// work out by hand: with mean 10 and deviation 5, T = 2 × raw + 30.
#pragma once

#include "core/records/LocalNormSets.h"

#include <gtest/gtest.h>

inline void saveLocalSet(const QString& name, bool male, bool female, float mean = 10, float sd = 5) {
  LocalNorms::Set set;
  set.name = name;
  set.definition = QStringLiteral("测试团体");
  set.created = QStringLiteral("2026-01-01");
  set.male = male ? 120 : 0;
  set.female = female ? 120 : 0;
  for (NormRow& row : set.norms) {
    if (male) row.m_male = mean, row.sd_male = sd;
    if (female) row.m_female = mean, row.sd_female = sd;
  }
  QString error;
  ASSERT_TRUE(LocalNorms::save(set, &error)) << error.toStdString();
}

// Chooses a set for the life of the guard; the choice is a setting that outlives the data folder.
struct ChosenLocalSet {
  explicit ChosenLocalSet(const QString& name) { LocalNorms::choose(name); }
  ~ChosenLocalSet() { LocalNorms::choose(QString()); }
  ChosenLocalSet(const ChosenLocalSet&) = delete;
  ChosenLocalSet& operator=(const ChosenLocalSet&) = delete;
};
