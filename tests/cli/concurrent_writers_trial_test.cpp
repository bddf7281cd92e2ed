// Two and four writers on one data folder at once: `mmpi-tool score --save` processes, each storing
// its sheets in one transaction, and the program's own saving path (a report's record with its
// answers) in this process meanwhile. Each writer waits for the others: every row is stored, and no
// writer reports the file in use.
#include "core/records/SaveRecord.h"
#include "core/scoring/ScaleNames.h"
#include "core/session/CurrentTest.h"
#include "core/store/Cursor.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace {
constexpr int kSheets = 500;  // each tool's sheets
constexpr int kSaves = 30;    // the program's records

QByteArray sheets(int writer) {
  QByteArray out;
  for (int i = 0; i < kSheets; ++i) {
    out += QStringLiteral("写者%1-%2\t%3\t30\t本科\t教师\t汉\t2026.12.20\t门诊\t北京\t")
               .arg(writer)
               .arg(i)
               .arg(i % 2 ? QStringLiteral("男") : QStringLiteral("女"))
               .toUtf8();
    out += QByteArray(399, i % 3 ? '1' : '2') + '\n';
  }
  return out;
}

qint64 count(const QString& sql) {
  QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
  return q.exec(sql) && q.next() ? q.value(0).toLongLong() : -1;
}
}  // namespace

TEST(ConcurrentWriters, ToolsAndTheProgramOnOneFolderEachStoreEverything) {
  TestDataFolder folder;
  fillScaleNames();
  for (const int writers : {2, 4}) {
    SCOPED_TRACE(testing::Message() << writers << " writers");
    const qint64 before = count(QStringLiteral("SELECT count(*) FROM \"user\""));
    const qint64 answersBefore = count(QStringLiteral("SELECT count(*) FROM \"user_answers\""));
    ASSERT_GE(before, 0);
    // The tools, started together.
    std::vector<std::unique_ptr<QProcess>> tools;
    QTemporaryDir outputs;
    for (int t = 1; t < writers; ++t) {
      auto p = std::make_unique<QProcess>();
      // Through files: a tool must never wait for this process to feed it or read its scores.
      QFile in(outputs.filePath(QString::number(t) + QStringLiteral(".in")));
      ASSERT_TRUE(in.open(QIODevice::WriteOnly) && in.write(sheets(t)) > 0);
      in.close();
      p->setStandardInputFile(in.fileName());
      p->setStandardOutputFile(outputs.filePath(QString::number(t)));
      p->setStandardErrorFile(outputs.filePath(QString::number(t) + QStringLiteral(".err")));
      p->start(QDir(qEnvironmentVariable("MMPI_TEST_BUILD_DIR")).filePath(QStringLiteral("mmpi-tool")),
               {QStringLiteral("score"), QStringLiteral("--save"), QStringLiteral("--data-dir"), folder.path()});
      ASSERT_TRUE(p->waitForStarted());
      tools.push_back(std::move(p));
    }
    // The program saves reports meanwhile, each with its answers, until every tool has finished.
    CurrentTestRecord test;
    test.snapshot_names = scale_names();
    test.answers = QByteArray(399, '1');
    Report::RecordTexts texts;
    texts.name = QStringLiteral("本机");
    texts.sex = QStringLiteral("女");
    texts.age = QStringLiteral("41");
    texts.education = QStringLiteral("大专");
    texts.occupation = QStringLiteral("会计");
    texts.nation = QStringLiteral("汉");
    texts.test_date = QStringLiteral("2026.12.21");
    texts.source = QStringLiteral("门诊");
    texts.address = QStringLiteral("沈阳");
    int saved = 0;
    QStringList failures;
    for (int i = 0; i < kSaves; ++i) {
      Cursor user;
      QString why;
      if (!user.openForAppend(Db::open(DataFolder::recordsDb(), Db::Kind::Ours, &why), QStringLiteral("user"), &why) ||
          !Report::SaveRecord(user, texts, test, &why))
        failures << why;
      else
        ++saved;
    }
    for (int t = 1; t < writers; ++t) {
      QProcess& p = *tools[size_t(t - 1)];
      ASSERT_TRUE(p.waitForFinished(600000));
      QFile out(outputs.filePath(QString::number(t))),
          errors(outputs.filePath(QString::number(t) + QStringLiteral(".err")));
      ASSERT_TRUE(out.open(QIODevice::ReadOnly) && errors.open(QIODevice::ReadOnly));
      const QString err = QString::fromUtf8(errors.readAll());
      EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
      EXPECT_FALSE(err.contains(QStringLiteral("locked")) || err.contains(QStringLiteral("被另一个程序使用")))
          << err.toStdString();
      EXPECT_EQ(out.readAll().count('\n'), kSheets);
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(saved, kSaves);
    const qint64 stored = (writers - 1) * qint64(kSheets) + kSaves;
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM \"user\"")), before + stored);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM \"user_answers\"")), answersBefore + stored);
    // Every tool's every sheet, once.
    for (int t = 1; t < writers; ++t)
      EXPECT_EQ(
          count(QStringLiteral("SELECT count(DISTINCT \"姓名\") FROM \"user\" WHERE \"姓名\" LIKE '写者%1-%%'").arg(t)),
          kSheets);
  }
}
