// The one program-wide record of the test in hand.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

// One row of a norm table, single precision as read.
struct NormRow {
  float m_female = 0, sd_female = 0, m_male = 0, sd_male = 0;
};

using Scores = std::array<int16_t, 14>;  // index 0..13 = factor positions 1..14

struct CurrentTestRecord {
  QString name, sex, age, education, occupation, nation, test_date, source, address;
  Scores raw{}, t_us{}, t_cn{};
  std::array<NormRow, 14> norm_us{}, norm_cn{};
  int16_t unanswered = 0;
  Scores snapshot_raw{};
  QStringList snapshot_names;

  // StartTest's clearing: the nine texts and raw, t_us, t_cn; nothing else.
  void clearForNewTest();
  // The nine personal-data texts in the order name, sex, age, education, occupation, nation,
  // test date, source, address.
  std::array<QString*, 9> personalTexts() {
    return {&name, &sex, &age, &education, &occupation, &nation, &test_date, &source, &address};
  }
  std::array<const QString*, 9> personalTexts() const {
    return {&name, &sex, &age, &education, &occupation, &nation, &test_date, &source, &address};
  }
};

CurrentTestRecord& CurrentTest();
