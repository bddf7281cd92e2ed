// The three record counts of the sample overview: all records, men, women.
#pragma once

#include <QString>

namespace Stats {

struct SampleCounts {
  qint64 total = 0;
  qint64 men = 0;    // 性别 exactly "男"
  qint64 women = 0;  // 性别 exactly "女"; any other value counts towards the total only
};

// Runs the three count queries on `user` of the records database. False with a Chinese message when
// the database or the table cannot be read.
bool countSample(SampleCounts* counts, QString* error);

}  // namespace Stats
