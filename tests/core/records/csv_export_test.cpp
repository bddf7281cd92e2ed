// The research export: BOM, Chinese intact, quoting, T-scores from the norms by sex.
#include "core/records/Csv.h"
#include "core/records/CsvExport.h"
#include "core/scoring/Scoring.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

TEST(CsvExport, RecordsWithBothTScores) {
  TestDataFolder folder;
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  QSqlQuery q(db);
  // L norms of 15 and 5 in both tables, both sexes: raw 10 gives 40, raw 20 gives 60.
  ASSERT_TRUE(
      q.exec(QStringLiteral("UPDATE Tfen SET m_female=15, sd_female=5, m_male=15, sd_male=5 WHERE rowid = "
                            "(SELECT min(rowid) FROM Tfen)")));
  ASSERT_TRUE(
      q.exec(QStringLiteral("UPDATE chTfen SET m_female=15, sd_female=5, m_male=15, sd_male=5 WHERE rowid = "
                            "(SELECT min(rowid) FROM chTfen)")));
  q.prepare(QStringLiteral("INSERT INTO user (姓名, 性别, 地址, L) VALUES (?, ?, ?, ?)"));
  for (const auto& [name, sex, address, l] :
       {std::tuple{QStringLiteral("王芳"), QStringLiteral("女"), QStringLiteral("北京市,海淀区"), 10},
        std::tuple{QStringLiteral("赵\"强\""), QStringLiteral("男"), QString(), 20},
        std::tuple{QStringLiteral("无性别"), QString(), QString(), 20}}) {
    q.addBindValue(name);
    q.addBindValue(sex);
    q.addBindValue(address);
    q.addBindValue(l);
    ASSERT_TRUE(q.exec());
  }

  const QString path = folder.file(QStringLiteral("out.csv"));
  int rows = 0;
  QString error;
  ASSERT_TRUE(CsvExport::write(path, CsvExport::kAllRecords, {}, &rows, &error)) << error.toStdString();
  EXPECT_EQ(rows, 3);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
  const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 4);
  const QStringList header = lines[0].split(QLatin1Char(','));
  // The demonstration set corrects five scales for K: their corrected raw and T-scores come last.
  constexpr int kK = 5 * 3;
  ASSERT_EQ(header.size(), 24 + 28 + kK);
  EXPECT_EQ(header[1], QStringLiteral("姓名"));
  EXPECT_EQ(header[24], QStringLiteral("美国常模T分_L"));
  EXPECT_EQ(header[38], QStringLiteral("中国常模T分_L"));
  EXPECT_TRUE(lines[1].contains(QStringLiteral("\"北京市,海淀区\"")));
  EXPECT_TRUE(lines[2].contains(QStringLiteral("\"赵\"\"强\"\"\"")));
  // No commas inside the later fields of these rows, so a plain split finds the T-scores.
  const QStringList female = lines[1].split(QLatin1Char(','));
  EXPECT_EQ(female[female.size() - 28 - kK], QStringLiteral("40"));
  EXPECT_EQ(female[female.size() - 14 - kK], QStringLiteral("40"));
  const QStringList male = lines[2].split(QLatin1Char(','));
  EXPECT_EQ(male[male.size() - 28 - kK], QStringLiteral("60"));
  const QStringList none = lines[3].split(QLatin1Char(','));
  EXPECT_EQ(none[none.size() - 28 - kK], QStringLiteral("0"));
}

TEST(CsvExport, KCorrectedColumnsOfTheScalesThatTakeK) {
  TestDataFolder folder;
  QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
  // K 14: HS 12 + 7, Pd 22 + 6 (5.6), Pt 20 + 14, Sc 30 + 14, Ma 22 + 3 (2.8).
  ASSERT_TRUE(q.exec(QStringLiteral(
      "INSERT INTO user (姓名, 性别, K, HS, Pd, Pt, Sc, Ma) VALUES ('钱七', '男', 14, 12, 22, 20, 30, 22)")));
  const QString path = folder.file(QStringLiteral("k.csv"));
  int rows = 0;
  QString error;
  ASSERT_TRUE(CsvExport::write(path, CsvExport::kAllRecords, {}, &rows, &error)) << error.toStdString();
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(f.readAll().mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2);
  const QStringList header = lines[0].split(QLatin1Char(',')), row = lines[1].split(QLatin1Char(','));
  ASSERT_EQ(header.size(), row.size());
  const QStringList scales{QStringLiteral("HS"), QStringLiteral("Pd"), QStringLiteral("Pt"), QStringLiteral("Sc"),
                           QStringLiteral("Ma")};
  const QStringList corrected{QStringLiteral("19"), QStringLiteral("28"), QStringLiteral("34"), QStringLiteral("44"),
                              QStringLiteral("25")};
  CurrentTestRecord norms;
  ASSERT_TRUE(Scoring::LoadAllNorms(norms, &error));
  const QList<int> factors{5, 6, 10, 11, 12};
  for (int i = 0; i < 5; ++i) {
    const int raw = header.indexOf(QStringLiteral("K校正原始分_") + scales[i]);
    ASSERT_EQ(raw, 52 + i) << scales[i].toStdString();
    EXPECT_EQ(row[raw], corrected[i]);
    int16_t us = 0, cn = 0;
    ASSERT_FALSE(Scoring::tScorePair(Scoring::Sex::Male, factors[i], int16_t(corrected[i].toInt()),
                                     norms.norm_us[factors[i]], norms.norm_cn[factors[i]], us, cn));
    EXPECT_EQ(row[header.indexOf(QStringLiteral("K校正美国常模T分_") + scales[i])], QString::number(us));
    EXPECT_EQ(row[header.indexOf(QStringLiteral("K校正中国常模T分_") + scales[i])], QString::number(cn));
  }
}

// Texts a spreadsheet would run as formulas are written with an apostrophe in front; numbers stay
// numbers, negative ones included.
TEST(CsvExport, FormulaCellsAreNeutralised) {
  const struct {
    QString cell, written;
  } cells[] = {
      {QStringLiteral("=HYPERLINK(\"http://x\",\"点此\")"),
       QStringLiteral("\"'=HYPERLINK(\"\"http://x\"\",\"\"点此\"\")\"")},
      {QStringLiteral("+1+cmd|' /C calc'!A0"), QStringLiteral("'+1+cmd|' /C calc'!A0")},
      {QStringLiteral("-2+3"), QStringLiteral("'-2+3")},
      {QStringLiteral("@SUM(A1:A9)"), QStringLiteral("'@SUM(A1:A9)")},
      {QStringLiteral("\t=1"), QStringLiteral("'\t=1")},
      {QStringLiteral("\r=1"), QStringLiteral("\"'\r=1\"")},
      {QStringLiteral("王=芳"), QStringLiteral("王=芳")},
      {QStringLiteral(" =1"), QStringLiteral(" =1")},
      {QStringLiteral("'已有"), QStringLiteral("'已有")},
      {QString(), QString()},
  };
  for (const auto& c : cells) EXPECT_EQ(Csv::text(c.cell), c.written) << c.cell.toStdString();
  EXPECT_EQ(Csv::value(QVariant(-5)), QStringLiteral("-5"));
  EXPECT_EQ(Csv::value(QVariant(-2.5)), QStringLiteral("-2.5"));
  EXPECT_EQ(Csv::value(QVariant(QStringLiteral("-5"))), QStringLiteral("-5"));  // a number as text is no formula
  EXPECT_EQ(Csv::text(QStringLiteral("-5.5")), QStringLiteral("-5.5"));
  EXPECT_EQ(Csv::text(QStringLiteral("-5e3")), QStringLiteral("'-5e3"));

  // The export itself: a stored name and address beginning with = and @ come out as text.
  TestDataFolder folder;
  QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
  q.prepare(QStringLiteral("INSERT INTO user (姓名, 性别, 地址, 年龄) VALUES (?, '男', ?, -1)"));
  q.addBindValue(QStringLiteral("=1+1"));
  q.addBindValue(QStringLiteral("@A1"));
  ASSERT_TRUE(q.exec());
  const QString path = folder.file(QStringLiteral("formulas.csv"));
  int rows = 0;
  QString error;
  ASSERT_TRUE(CsvExport::write(path, CsvExport::kAllRecords, {}, &rows, &error)) << error.toStdString();
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(f.readAll().mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2);
  const QStringList row = lines[1].split(QLatin1Char(','));
  EXPECT_EQ(row[1], QStringLiteral("'=1+1"));
  EXPECT_EQ(row[3], QStringLiteral("-1"));
  EXPECT_EQ(row[8], QStringLiteral("'@A1"));
}

// A killed export leaves its temporary file beside the target; the next export of the same file
// removes it, and only it: another target's, a running writer's and a user's files stay. The file is
// the owner's alone, whatever the umask.
TEST(CsvExport, TheNextExportRemovesWhatAKilledOneLeftAndNothingElse) {
  TestDataFolder folder;
  QTemporaryDir out;
  QProcess gone;
  gone.start(QStringLiteral("true"), {});
  ASSERT_TRUE(gone.waitForFinished());
  const QString dead = QString::number(gone.processId() ? gone.processId() : 999999);
  QProcess running;
  running.start(QStringLiteral("sleep"), {QStringLiteral("30")});
  ASSERT_TRUE(running.waitForStarted());
  const QString alive = QString::number(running.processId());
  const QString leftover = QStringLiteral(".records.csv.mmpi-%1-Ab12Cd").arg(dead);
  const QStringList kept{QStringLiteral(".records.csv.mmpi-%1-Ef34Gh").arg(alive),
                         QStringLiteral(".other.csv.mmpi-%1-Ab12Cd").arg(dead),
                         QStringLiteral(".records.csv.mmpi-notes"), QStringLiteral("records.csv.bak")};
  for (const QString& name : kept + QStringList{leftover}) {
    QFile f(QDir(out.path()).filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("姓名,地址\r\n");
  }
  const mode_t was = ::umask(022);
  const QString path = QDir(out.path()).filePath(QStringLiteral("records.csv"));
  int rows = 0;
  QString error;
  const bool written = CsvExport::write(path, CsvExport::kAllRecords, {}, &rows, &error);
  ::umask(was);
  running.kill();
  running.waitForFinished();
  ASSERT_TRUE(written) << error.toStdString();
  QStringList expected = kept + QStringList{QStringLiteral("records.csv")};
  expected.sort();
  EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
  EXPECT_EQ(QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
            QFile::ReadOwner | QFile::WriteOwner);
}
