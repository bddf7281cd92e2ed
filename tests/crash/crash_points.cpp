// Crash points: each writer is killed (strace's fault injection, SIGKILL) at the k-th call of each file
// operation, for every k a clean run makes. After the kill and after the next start, the data folder
// must hold the old data set and records or the new ones, whole, never a mix.
#include "support/CrashSupport.h"

#include "core/audit/Audit.h"
#include "core/base/Settings.h"
#include "core/store/Aggregates.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>

namespace {

// A data folder with the demonstration set and three records.
QString makeBase(const QString& root) {
  // Builds the state every trial starts from by running the tool itself: init makes the folder,
  // then score --save stores three sheets. The checks are EXPECT, since the fatal ASSERT macros
  // only compile in a function returning void, so a failed step is recorded and the path still
  // returned.
  const QString base = QDir(root).filePath(QStringLiteral("base"));
  const QString sheets = QDir(root).filePath(QStringLiteral("base-sheets.txt"));
  writeFile(sheets, answerSheets(QStringLiteral("旧"), 3));
  EXPECT_EQ(run({toolPath(), QStringLiteral("init"), base}, QDir(root).filePath(QStringLiteral("init.out"))).code, 0);
  const Proc made =
      run({toolPath(), QStringLiteral("score"), QStringLiteral("--save"), QStringLiteral("--data-dir"), base, sheets},
          QDir(root).filePath(QStringLiteral("base.out")));
  EXPECT_EQ(made.code, 0) << made.err.toStdString();
  return base;
}

// A licensed-looking set that differs from the demonstration set in every file.
QString makeImportSource(const QString& root) {
  // Derives the second set from the shipped files, changing each one in a way that shows up in the
  // text describe() makes of a folder.
  const QString dir = QDir(root).filePath(QStringLiteral("licensed"));
  QDir().mkpath(dir);
  const QString shipped = QDir(qEnvironmentVariable("MMPI_SOURCE_DIR")).filePath(QStringLiteral("data"));
  auto lines = [&](const char* name) {
    QFile f(QDir(shipped).filePath(QLatin1String(name)));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    // Trailing blank lines are dropped because the writers below add the final newline themselves;
    // a leftover empty element would also be edited as if it were a row.
    QList<QByteArray> l = f.readAll().split('\n');
    while (!l.isEmpty() && l.last().trimmed().isEmpty()) l.removeLast();
    return l;
  };
  QList<QByteArray> items = lines("items.tsv");
  // Row 0 is kept as it is. trimmed() takes off a possible '\r', so that the suffix directly
  // follows the text.
  for (int i = 1; i < items.size(); ++i) items[i] = items[i].trimmed() + "（新）";
  QList<QByteArray> key = lines("key.tsv");
  // The same rows in the opposite order below the first line. Order counts here: describe() reads
  // tab1 by rowid.
  std::reverse(key.begin() + 1, key.end());
  QList<QByteArray> norms[2] = {lines("tfen.tsv"), lines("chtfen.tsv")};
  for (QList<QByteArray>& n : norms)
    for (int i = 1; i < n.size(); ++i) {
      QList<QByteArray> f = n[i].trimmed().split('\t');
      // Only the second column moves, so a value of 10 becomes 11.5; the row keeps its other
      // columns.
      f[1] = QByteArray::number(f[1].toDouble() + 1.5);
      n[i] = f.join('\t');
    }
  QList<QByteArray> analysis = lines("data");
  std::reverse(analysis.begin(), analysis.end());
  writeFile(QDir(dir).filePath(QStringLiteral("items.tsv")), items.join('\n') + '\n');
  writeFile(QDir(dir).filePath(QStringLiteral("key.tsv")), key.join('\n') + '\n');
  writeFile(QDir(dir).filePath(QStringLiteral("tfen.tsv")), norms[0].join('\n') + '\n');
  writeFile(QDir(dir).filePath(QStringLiteral("chtfen.tsv")), norms[1].join('\n') + '\n');
  writeFile(QDir(dir).filePath(QStringLiteral("data")), analysis.join("\r\n") + "\r\n");
  return dir;
}

// Gives each test its own temporary root holding the base folder, the trial copies and the output
// files, all removed with tmp_. The base is only copied from, never handed to a writer under test.
class CrashPoints : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.isValid());
    // A fatal failure in SetUp keeps the test body from running, so without strace there is one
    // clear message instead of a failure at each point.
    ASSERT_TRUE(QFileInfo(stracePath()).isExecutable()) << "strace is needed for the crash-point test";
    base_ = makeBase(tmp_.path());
  }
  QString path(const char* name) const { return QDir(tmp_.path()).filePath(QLatin1String(name)); }

  QTemporaryDir tmp_;
  QString base_;
};

}  // namespace

TEST_F(CrashPoints, ImportData) {
  const QString source = makeImportSource(tmp_.path());
  // The command is built anew for each folder, because parallel workers each have their own copy
  // of the base, while the import source is shared.
  const CrashReport r = crashEveryPoint(tmp_.path(), base_, [&](const QString& dir) {
    return QStringList{toolPath(), QStringLiteral("import-data"), QStringLiteral("--data-dir"), dir, source};
  });
  EXPECT_EQ(r.failures, QStringList{}) << r.failures.join(QLatin1Char('\n')).toStdString();
  // With no crash points there would be no failures either, so the lower bound keeps a run that
  // counted almost nothing from passing.
  EXPECT_GT(r.points, 100);
}

TEST_F(CrashPoints, ScoreSave) {
  const QString sheets = path("sheets.txt");
  // Another name prefix and another count than in makeBase, so the new records cannot be mistaken
  // for the old.
  writeFile(sheets, answerSheets(QStringLiteral("新"), 5));
  const CrashReport r = crashEveryPoint(tmp_.path(), base_, [&](const QString& dir) {
    return QStringList{toolPath(), QStringLiteral("score"), QStringLiteral("--save"), QStringLiteral("--data-dir"), dir,
                       sheets};
  });
  EXPECT_EQ(r.failures, QStringList{}) << r.failures.join(QLatin1Char('\n')).toStdString();
  EXPECT_GT(r.points, 20);
}

TEST_F(CrashPoints, Restore) {
  // The backup holds another set and other records than the folder it is restored into: a licensed
  // set with two records.
  const QString other = path("other");
  const QString source = makeImportSource(tmp_.path());
  const QString sheets = path("other-sheets.txt");
  writeFile(sheets, answerSheets(QStringLiteral("备"), 2));
  // The order matters: init creates the folder, import-data replaces its set, and score then works
  // with the imported one. Each step is an ASSERT because the next one builds on its result.
  ASSERT_EQ(run({toolPath(), QStringLiteral("init"), other}, path("o0")).code, 0);
  ASSERT_EQ(
      run({toolPath(), QStringLiteral("import-data"), QStringLiteral("--data-dir"), other, source}, path("o1")).code,
      0);
  ASSERT_EQ(
      run({toolPath(), QStringLiteral("score"), QStringLiteral("--save"), QStringLiteral("--data-dir"), other, sheets},
          path("o2"))
          .code,
      0);
  const QString backup = path("backup");
  // The backup is put together by hand from the three files an unprotected backup consists of, so
  // this test does not depend on the backup writer. Anything else in the folder stays out.
  ASSERT_TRUE(
      copyFolder(other, backup, {QStringLiteral("testdb.db"), QStringLiteral("db2.db"), QStringLiteral("data")}));
  const CrashReport r = crashEveryPoint(tmp_.path(), base_, [&](const QString& dir) {
    return QStringList{toolPath(), QStringLiteral("restore"), QStringLiteral("--data-dir"), dir, backup};
  });
  EXPECT_EQ(r.failures, QStringList{}) << r.failures.join(QLatin1Char('\n')).toStdString();
  EXPECT_GT(r.points, 20);
}

// Rescoring every record after a licensed set with another key: the raw scores of `user`, the score
// history and the run's audit row all old or all new (the history's times aside, which differ from run
// to run).
TEST_F(CrashPoints, Rescore) {
  {  // Another key (every item counted for the other answer), as after a licensed set was imported.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("rescore-key"));
    db.setDatabaseName(QDir(base_).filePath(QStringLiteral("db2.db")));
    ASSERT_TRUE(db.open());
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("UPDATE \"tab1\" SET \"yes\" = \"no\", \"no\" = \"yes\"")));
    q.finish();
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("rescore-key"));
  auto state = [](const QString& dir) -> QString {
    QString s = describe(dir);
    const QString connection = QStringLiteral("rescore-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
      db.setDatabaseName(QDir(dir).filePath(QStringLiteral("testdb.db")));
      if (db.open()) {
        QSqlQuery q(db);
        s += QStringLiteral("\nhistory:");
        if (q.exec(QStringLiteral("SELECT * FROM \"mmpi_score_history\" ORDER BY \"seq\""))) {
          while (q.next()) {
            s += QLatin1Char('\n');
            for (int c = 0; c < q.record().count(); ++c)
              if (q.record().fieldName(c) != QLatin1String("replaced_at"))
                s += q.value(c).toString() + QLatin1Char('|');
          }
        }
        s += QStringLiteral("\nrescore audit rows: ");
        if (q.exec(QStringLiteral("SELECT count(*) FROM \"mmpi_audit\" WHERE \"action\" = 'rescore'")) && q.next())
          s += q.value(0).toString();
      }
      db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return s;
  };
  const QString before = state(base_);
  const CrashReport r = crashEveryPoint(
      tmp_.path(), base_,
      [&](const QString& dir) {
        return QStringList{toolPath(), QStringLiteral("rescore"), QStringLiteral("--data-dir"), dir};
      },
      state);
  EXPECT_EQ(r.failures, QStringList{}) << r.failures.join(QLatin1Char('\n')).toStdString();
  EXPECT_GT(r.points, 20);
  // The clean run did change the scores (the trial would prove nothing otherwise).
  const QString clean = path("rescored-once");
  ASSERT_TRUE(
      copyFolder(base_, clean, {QStringLiteral("testdb.db"), QStringLiteral("db2.db"), QStringLiteral("data")}));
  ASSERT_EQ(run({toolPath(), QStringLiteral("rescore"), QStringLiteral("--data-dir"), clean}, path("c0")).code, 0);
  EXPECT_NE(describe(clean).section(QLatin1Char('\n'), 0, 0), describe(base_).section(QLatin1Char('\n'), 0, 0));
  EXPECT_NE(state(clean), before);
}

// What an erasure or a correction may change, beside what describe() covers: every row kept with a
// record (answers, sitting places and their answers, paper sheets and their differences, agreements,
// corrections and score history without their times), the trail's rows of erasures and corrections
// (without their times), and whether the kept statistics equal a count over the records.
QString subjectState(const QString& dir) {
  QString s = describe(dir);
  const QString connection = QStringLiteral("subject-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(QDir(dir).filePath(QStringLiteral("testdb.db")));
    if (db.open()) {
      const std::pair<const char*, const char*> kept[] = {{"user_answers", "\"ID\""},
                                                          {"mmpi_sitting_places", "\"id\""},
                                                          {"mmpi_sitting_answers", "\"place\", \"item\""},
                                                          {"mmpi_paper", "\"id\""},
                                                          {"mmpi_paper_difference", "\"sheet\", \"item\""},
                                                          {"mmpi_consent", "\"ID\""},
                                                          {"mmpi_correction", "\"ID\", \"at\""},
                                                          {"mmpi_score_history", "\"seq\""}};
      for (const auto& [table, order] : kept)
        s += QStringLiteral("\n%1: ").arg(QLatin1String(table)) +
             tableHash(
                 db, QStringLiteral("SELECT * FROM \"%1\" ORDER BY %2").arg(QLatin1String(table), QLatin1String(order)),
                 {QStringLiteral("replaced_at"), QStringLiteral("at")});
      s += QStringLiteral("\ntrail: ") +
           tableHash(db,
                     QStringLiteral("SELECT \"action\", \"records\", \"detail\" FROM \"mmpi_audit\" WHERE \"action\" "
                                    "IN ('%1', '%2') ORDER BY \"id\"")
                         .arg(Audit::actionKey(Audit::Action::Delete), Audit::actionKey(Audit::Action::Correct)));
      Aggregates::Sums read, counted;
      QString error;
      const bool agree =
          Aggregates::read(db, &read, &error) && Aggregates::scan(db, &counted, &error) && read == counted;
      s += QStringLiteral("\nstatistics agree with the records: ") + (agree ? QStringLiteral("yes") : error);
      db.close();
    }
  }
  QSqlDatabase::removeDatabase(connection);
  return s;
}

// Adds a record with every kind of row kept with it (crash_driver seed-subject); its number.
QString seedSubject(const QString& base, const QString& out) {
  const Proc p = run({driverPath(), QStringLiteral("seed-subject"), base}, out);
  EXPECT_EQ(p.code, 0) << p.err.toStdString();
  QFile f(out);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

// Erasing a person's records, one saved from a group sitting with a paper sheet and an agreement,
// one typed: all of them with everything kept with them and the trail's row, or none and no row.
TEST_F(CrashPoints, Erase) {
  const QString seeded = seedSubject(base_, path("seed.out"));
  ASSERT_FALSE(seeded.isEmpty());
  const QString before = subjectState(base_);
  ASSERT_TRUE(before.contains(QStringLiteral("statistics agree with the records: yes"))) << before.toStdString();
  const CrashReport r = crashEveryPoint(
      tmp_.path(), base_,
      [&](const QString& dir) {
        return QStringList{toolPath(),
                           QStringLiteral("erase"),
                           QStringLiteral("--id"),
                           QStringLiteral("2,") + seeded,
                           QStringLiteral("--data-dir"),
                           dir};
      },
      subjectState);
  EXPECT_EQ(r.failures, QStringList{}) << r.failures.join(QLatin1Char('\n')).toStdString();
  EXPECT_GT(r.points, 20);
  // The clean run erased every kind of row (the trial would prove nothing of them otherwise).
  const QString after = subjectState(QDir(tmp_.path()).filePath(QStringLiteral("clean")));
  for (const char* table : {"user:", "user_answers:", "mmpi_sitting_places:", "mmpi_sitting_answers:", "mmpi_paper:",
                            "mmpi_paper_difference:", "mmpi_consent:", "mmpi_correction:", "trail:"}) {
    const auto line = [&](const QString& state) {
      for (const QString& l : state.split(QLatin1Char('\n')))
        if (l.startsWith(QLatin1String(table))) return l;
      return QString();
    };
    EXPECT_NE(line(after), line(before)) << table;
  }
  EXPECT_TRUE(after.contains(QStringLiteral("statistics agree with the records: yes"))) << after.toStdString();
}

// Correcting a record's sex and address: the new particulars, the scores of the other sex with the
// old ones in the history, and the trail's row, or none of them.
TEST_F(CrashPoints, Correct) {
  ASSERT_FALSE(seedSubject(base_, path("seed.out")).isEmpty());
  const CrashReport r = crashEveryPoint(
      tmp_.path(), base_,
      [&](const QString& dir) {
        return QStringList{toolPath(),
                           QStringLiteral("correct"),
                           QStringLiteral("--id"),
                           QStringLiteral("1"),
                           QStringLiteral("--set"),
                           QStringLiteral("性别=女"),
                           QStringLiteral("--set"),
                           QStringLiteral("地址=上海市徐汇区"),
                           QStringLiteral("--reason"),
                           QStringLiteral("登记时性别填错"),
                           QStringLiteral("--data-dir"),
                           dir};
      },
      subjectState);
  EXPECT_EQ(r.failures, QStringList{}) << r.failures.join(QLatin1Char('\n')).toStdString();
  EXPECT_GT(r.points, 20);
  const QString after = subjectState(QDir(tmp_.path()).filePath(QStringLiteral("clean")));
  EXPECT_TRUE(after.contains(QStringLiteral("statistics agree with the records: yes"))) << after.toStdString();
  EXPECT_NE(after.section(QLatin1Char('\n'), 0, 0), subjectState(base_).section(QLatin1Char('\n'), 0, 0));
}

// Processing the records past the retention policy: all three base records pseudonymised (their
// particulars cleared, their ages banded) with the trail's row, or none of them and no row.
TEST_F(CrashPoints, Retention) {
  const QString connection = QStringLiteral("retention-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(QDir(base_).filePath(QStringLiteral("testdb.db")));
    ASSERT_TRUE(db.open());
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("UPDATE \"user\" SET \"测试日期\" = '2015-03-01', \"地址\" = '温州市鹿城区'")));
    for (const auto& [key, value] : {std::pair{Settings::Key::RetentionYears, QStringLiteral("5")},
                                     std::pair{Settings::Key::RetentionAction, QStringLiteral("pseudonymise")}}) {
      q.prepare(QStringLiteral("INSERT INTO \"mmpi_meta\" (\"key\", \"value\") VALUES (?, ?)"));
      q.addBindValue(Settings::name(key));
      q.addBindValue(value);
      ASSERT_TRUE(q.exec());
    }
    db.close();
  }
  QSqlDatabase::removeDatabase(connection);
  const QString before = subjectState(base_);
  const CrashReport r = crashEveryPoint(
      tmp_.path(), base_,
      [&](const QString& dir) {
        return QStringList{toolPath(), QStringLiteral("retention"), QStringLiteral("--apply"),
                           QStringLiteral("--data-dir"), dir};
      },
      subjectState);
  EXPECT_EQ(r.failures, QStringList{}) << r.failures.join(QLatin1Char('\n')).toStdString();
  EXPECT_GT(r.points, 20);
  // The clean run did change the records and wrote the row (the trial would prove nothing otherwise).
  const QString after = subjectState(QDir(tmp_.path()).filePath(QStringLiteral("clean")));
  EXPECT_NE(after.section(QLatin1Char('\n'), 0, 0), before.section(QLatin1Char('\n'), 0, 0));
  EXPECT_TRUE(after.contains(QStringLiteral("statistics agree with the records: yes"))) << after.toStdString();
}

// A backup leaves the data folder as it was and, beside it, the whole backup folder or none: the
// backup goes into the data folder itself here, so that each trial's copy starts without one.
TEST_F(CrashPoints, Backup) {
  auto state = [](const QString& dir) -> QString {
    const QStringList made = QDir(dir).entryList({QStringLiteral("MMPI备份-*")}, QDir::AllEntries);
    QString s = describe(dir) + QStringLiteral("\n");
    if (made.isEmpty()) return s + QStringLiteral("no backup");
    if (made.size() > 1) return s + QStringLiteral("backups: ") + made.join(QLatin1Char(' '));
    return s + QStringLiteral("a backup of:\n") + describe(QDir(dir).filePath(made.first()));
  };
  const CrashReport r = crashEveryPoint(
      tmp_.path(), base_,
      [&](const QString& dir) {
        return QStringList{toolPath(), QStringLiteral("backup"), QStringLiteral("--data-dir"), dir, dir};
      },
      state);
  EXPECT_EQ(r.failures, QStringList{}) << r.failures.join(QLatin1Char('\n')).toStdString();
  EXPECT_GT(r.points, 20);
}

TEST_F(CrashPoints, TransferAllRows) {
  // Another file with a table of the records' structure and four rows: a copy of a records database.
  const QString otherFolder = path("transfer-source");
  const QString sheets = path("transfer-sheets.txt");
  writeFile(sheets, answerSheets(QStringLiteral("外"), 4));
  ASSERT_EQ(run({toolPath(), QStringLiteral("init"), otherFolder}, path("t0")).code, 0);
  ASSERT_EQ(run({toolPath(), QStringLiteral("score"), QStringLiteral("--save"), QStringLiteral("--data-dir"),
                 otherFolder, sheets},
                path("t1"))
                .code,
            0);
  const QString other = path("other.db");
  // Only the database file is taken, out of its folder, so the transfer sees a plain foreign file
  // without the rest of a data folder.
  ASSERT_TRUE(QFile::copy(QDir(otherFolder).filePath(QStringLiteral("testdb.db")), other));
  const CrashReport r = crashEveryPoint(tmp_.path(), base_, [&](const QString& dir) {
    // This writer is reached through crash_driver, not the tool. The driver returns 0 only if the
    // whole copy succeeded, which the clean run relies on.
    return QStringList{driverPath(), QStringLiteral("transfer-all"), dir, other, QStringLiteral("user")};
  });
  EXPECT_EQ(r.failures, QStringList{}) << r.failures.join(QLatin1Char('\n')).toStdString();
  EXPECT_GT(r.points, 20);
}

int main(int argc, char** argv) {
  // Must exist before the tests run: describe() opens SQLite through QSqlDatabase in this process,
  // and Qt needs an application object to load database drivers.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
