// Means, standard deviations, their cell texts, and the counts, over small fixtures of `user`.
#include "core/stats/SampleCounts.h"
#include "core/stats/StatsTable.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QSqlError>
#include <QSqlQuery>

namespace {
// Appends records to `user`: a sex and the 14 raw scores (an invalid QVariant stores null).
void addRecords(const QList<std::pair<QString, QVariantList>>& rows) {
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  ASSERT_TRUE(db.isValid());
  QStringList cols{QStringLiteral("\"性别\"")}, marks{QStringLiteral("?")};
  for (const QString& f : FactorOrder::typeStrings()) cols << Db::quoteIdent(f), marks << QStringLiteral("?");
  QSqlQuery q(db);
  ASSERT_TRUE(db.transaction());
  ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO \"user\" (%1) VALUES (%2)")
                            .arg(cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')))));
  for (const auto& [sex, raw] : rows) {
    q.addBindValue(sex);
    for (int k = 0; k < FactorOrder::kFactors; ++k)
      q.addBindValue(k < raw.size() && raw[k].isValid() ? raw[k] : QVariant(QMetaType(QMetaType::Int)));
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
  }
  ASSERT_TRUE(db.commit());
}

// n records whose every factor holds the same value.
QVariantList all(int value) { return QVariantList(FactorOrder::kFactors, value); }

Stats::Table computed() {
  Stats::Table t;
  QString error;
  EXPECT_TRUE(Stats::compute(&t, &error)) << error.toStdString();
  return t;
}
}  // namespace

TEST(Stats, WorkedExamplesOfMeanAndDeviation) {
  struct Case {
    std::vector<int16_t> items;
    const char* mean;
    const char* sd;
  };
  const Case cases[] = {
      {{10, 11, 13}, "11.33333", "1.527525"}, {{3, 4}, "3.5", "0.7071068"},
      {{1, 2, 3, 4}, "2.5", "1.290994"},      {{12, 12, 12}, "12", "0"},
      {{11, 13}, "12", "1.414214"},           {{-3, -4}, "-3.5", "0.7071068"},
  };
  for (const Case& c : cases) {
    const float m = Stats::SampleMean(c.items);
    const QString mt = Stats::numberText(m);
    EXPECT_EQ(mt, QLatin1String(c.mean));
    bool tooFew = false;
    EXPECT_EQ(Stats::numberText(Stats::SampleSD(c.items, Stats::readBack(mt), &tooFew)), QLatin1String(c.sd));
    EXPECT_FALSE(tooFew);
  }
  // The deviation is taken about the mean read back from its text (11.33333), not the exact quotient:
  // acc = 4.6666667..., the quotient of the squared differences as the worked example gives it.
  const std::vector<int16_t> three{10, 11, 13};
  const double m = double(float(11.33333));
  double acc = 0;
  for (int16_t x : three) acc += (x - m) * (x - m);
  EXPECT_EQ(Stats::SampleSD(three, float(11.33333)), float(std::sqrt(acc / 2)));

  bool tooFew = false;
  EXPECT_EQ(Stats::SampleSD(std::vector<int16_t>{7}, 7.0f, &tooFew), 0.0f);
  EXPECT_TRUE(tooFew);
}

TEST(Stats, NumberTextRule) {
  const std::pair<float, const char*> cases[] = {
      {20.0f, "20"},
      {20.5f, "20.5"},
      {52.333332f, "52.33333"},
      {9.486833f, "9.486833"},
      {0.0f, "0"},
      {-0.0f, "0"},
      {-3.5f, "-3.5"},
      {0.5f, "0.5"},
      {1234567.0f, "1234567"},
      {12345678.0f, "12345680"},  // 7 significant digits, no exponent
      {32767.0f, "32767"},        // no thousands separator
      {1234.5678f, "1234.568"},
      {0.00012345678f, "0.0001234568"},
      {1e-6f, "0.000001"},
      {0.1f, "0.1"},
      {2.0f / 3.0f, "0.6666667"},
      {99.999999f, "100"},  // rounding carries into a new digit
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(Stats::numberText(value), QLatin1String(text)) << value;
}

TEST(Stats, GridTextsOfAnEmptyTable) {
  TestDataFolder folder;
  const Stats::Table t = computed();
  EXPECT_EQ(t.count, 0);
  EXPECT_FALSE(t.tooFewForSD);
  const QList<QStringList> cells = Stats::cells(t);
  ASSERT_EQ(cells.size(), 15);
  EXPECT_EQ(cells[0],
            (QStringList{QStringLiteral("美国T分"), QStringLiteral(" 样本均数 "), QStringLiteral(" 标准差 ")}));
  const char* labels[] = {"L因子",    "F因子",    "K因子",  "HY因子", "D因子",  "HS因子", "Pd因子",
                          "mf-m因子", "mf-f因子", "Pa因子", "Pt因子", "Sc因子", "Ma因子", "Si因子"};
  for (int k = 0; k < 14; ++k)
    EXPECT_EQ(cells[k + 1], (QStringList{QString::fromUtf8(labels[k]), QString(), QString()}));
  EXPECT_EQ(Stats::countText(0), QStringLiteral("0例"));
}

TEST(Stats, OneRecordGivesItsValuesAndZeroDeviations) {
  TestDataFolder folder;
  QVariantList raw;
  for (int k = 0; k < 14; ++k) raw << 10 + k;
  addRecords({{QStringLiteral("男"), raw}});
  const Stats::Table t = computed();
  EXPECT_EQ(t.count, 1);
  EXPECT_TRUE(t.tooFewForSD);
  for (int k = 0; k < 14; ++k) {
    EXPECT_EQ(t.mean[k], QString::number(10 + k));
    EXPECT_EQ(t.sd[k], QStringLiteral("0"));
  }
}

TEST(Stats, BothSexesPooledFactorByFactor) {
  TestDataFolder folder;
  QVariantList a = all(3), b = all(4), c = all(1);
  a[0] = 10, b[0] = 11, c[0] = 13;  // L: 10, 11, 13
  a[7] = 20, b[7] = 20, c[7] = 20;  // mf-m over all three records, whatever the sex
  addRecords({{QStringLiteral("男"), a}, {QStringLiteral("女"), b}, {QString(), c}});
  const Stats::Table t = computed();
  EXPECT_EQ(t.count, 3);
  EXPECT_FALSE(t.tooFewForSD);
  EXPECT_EQ(t.mean[0], QStringLiteral("11.33333"));
  EXPECT_EQ(t.sd[0], QStringLiteral("1.527525"));
  EXPECT_EQ(t.mean[1], QStringLiteral("2.666667"));
  EXPECT_EQ(t.sd[1], QStringLiteral("1.527525"));
  EXPECT_EQ(t.mean[7], QStringLiteral("20"));
  EXPECT_EQ(t.sd[7], QStringLiteral("0"));
}

TEST(Stats, NullRawScoreLeftOutOfItsFactorOnly) {
  TestDataFolder folder;
  QVariantList a = all(3), b = all(4), c = all(4);
  c[0] = QVariant();                     // L: 3 and 4 only
  a[1] = b[1] = c[1] = QVariant();       // F: no value at all
  a[2] = QVariant(), b[2] = QVariant();  // K: one value
  addRecords({{QStringLiteral("男"), a}, {QStringLiteral("女"), b}, {QStringLiteral("女"), c}});
  const Stats::Table t = computed();
  EXPECT_EQ(t.count, 3);  // every record still counts
  EXPECT_EQ(t.mean[0], QStringLiteral("3.5"));
  EXPECT_EQ(t.sd[0], QStringLiteral("0.7071068"));
  EXPECT_EQ(t.mean[1], QString());
  EXPECT_EQ(t.sd[1], QString());
  EXPECT_EQ(t.mean[2], QStringLiteral("4"));
  EXPECT_EQ(t.sd[2], QStringLiteral("0"));
  EXPECT_TRUE(t.tooFewForSD);
  EXPECT_EQ(t.mean[3], QStringLiteral("3.666667"));  // 3, 4, 4
}

TEST(Stats, AFractionStoredInAScoreColumnRoundsTiesToEven) {
  TestDataFolder folder;
  QVariantList a = all(0), b = all(0);
  a[0] = 2.5, b[0] = 3.5;  // 2 and 4
  addRecords({{QStringLiteral("男"), a}, {QStringLiteral("男"), b}});
  EXPECT_EQ(computed().mean[0], QStringLiteral("3"));
}

TEST(Stats, MissingTableIsAnErrorNotACrash) {
  TestDataFolder folder;
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  QSqlQuery(db).exec(QStringLiteral("DROP TABLE \"user\""));
  Stats::Table t;
  QString error;
  EXPECT_FALSE(Stats::compute(&t, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("user"))) << error.toStdString();
  Stats::SampleCounts counts;
  error.clear();
  EXPECT_FALSE(Stats::countSample(&counts, &error));
  EXPECT_FALSE(error.isEmpty());
}

TEST(Stats, SampleCountsBySex) {
  TestDataFolder folder;
  Stats::SampleCounts c;
  QString error;
  ASSERT_TRUE(Stats::countSample(&c, &error)) << error.toStdString();
  EXPECT_EQ(c.total, 0);
  EXPECT_EQ(c.men, 0);
  EXPECT_EQ(c.women, 0);
  addRecords({{QStringLiteral("男"), all(1)},
              {QStringLiteral("女"), all(1)},
              {QString(), all(1)},
              {QStringLiteral("男 "), all(1)}});  // only exact "男" counts as a man
  ASSERT_TRUE(Stats::countSample(&c, &error)) << error.toStdString();
  EXPECT_EQ(c.total, 4);
  EXPECT_EQ(c.men, 1);
  EXPECT_EQ(c.women, 1);
}
