// mmpi-tool report: stored records as PDFs with the printed report's layout.
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "support/ComparisonFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace {
QString pdfText(const QString& pdf) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput());
}
}  // namespace

TEST(ToolReport, OneRecordAndAllRecords) {
  TestDataFolder folder;
  QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
  for (const char* name : {"周一", "吴二"})
    ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO user (姓名, 性别, 年龄, 测试日期, L, F, K) VALUES ('%1', '女', 30, "
                                      "'2026-12-20', 4, 12, 13)")
                           .arg(QString::fromUtf8(name))));
  Db::closeAll();
  const QString one = folder.file(QStringLiteral("one.pdf"));
  ToolRun run = runTool({QStringLiteral("report"), QStringLiteral("--data-dir"), folder.path(), QStringLiteral("--id"),
                         QStringLiteral("2"), QStringLiteral("--pdf"), one});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  const QString text = pdfText(one);
  EXPECT_TRUE(text.contains(QStringLiteral("明尼苏达多相人格测试报告")));
  EXPECT_TRUE(text.contains(QStringLiteral("吴二")));
  EXPECT_TRUE(text.contains(QStringLiteral("2026.12.20")));
  EXPECT_TRUE(text.contains(QStringLiteral("演示数据")));

  run = runTool({QStringLiteral("report"), QStringLiteral("--data-dir"), folder.path(), QStringLiteral("--id"),
                 QStringLiteral("9"), QStringLiteral("--pdf"), one});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(QString::fromUtf8(run.err).contains(QStringLiteral("没有序号为 9 的记录")));

  const QString out = folder.file(QStringLiteral("reports"));
  run = runTool({QStringLiteral("report"), QStringLiteral("--data-dir"), folder.path(), QStringLiteral("--all"),
                 QStringLiteral("--out"), out});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(QDir(out).entryList({QStringLiteral("*.pdf")}).size(), 2);
  EXPECT_TRUE(pdfText(QDir(out).filePath(QStringLiteral("report-1.pdf"))).contains(QStringLiteral("周一")));
}

TEST(ToolReport, CompareWritesOnePageWithEveryTest) {
  TestDataFolder folder;
  const RetestRecords r;
  Db::closeAll();
  const QString pdf = folder.file(QStringLiteral("compare.pdf"));
  auto run = [&](const QString& ids) {
    return runTool({QStringLiteral("report"), QStringLiteral("--data-dir"), folder.path(), QStringLiteral("--compare"),
                    ids, QStringLiteral("--pdf"), pdf});
  };
  ToolRun done = run(QStringLiteral("%1,%2,%3").arg(r.third).arg(r.first).arg(r.second));
  ASSERT_EQ(done.exitCode, 0) << done.err.toStdString();
  const QString text = pdfText(pdf);
  EXPECT_TRUE(text.contains(QStringLiteral("重测比较")));
  for (const char* date : {"2023.11.20", "2024.06.01", "2025.01.15"}) EXPECT_TRUE(text.contains(QLatin1String(date)));
  EXPECT_LT(text.indexOf(QStringLiteral("2023.11.20")), text.indexOf(QStringLiteral("2025.01.15"))) << "earliest first";

  QFile::remove(pdf);
  const ToolRun other = run(QStringLiteral("%1,%2").arg(r.first).arg(r.otherSex));
  EXPECT_EQ(other.exitCode, 1);
  EXPECT_TRUE(QString::fromUtf8(other.err).contains(QStringLiteral("不是同一受试者")));
  EXPECT_FALSE(QFileInfo::exists(pdf));
  EXPECT_EQ(run(QStringLiteral("1,x")).exitCode, 2);
  EXPECT_EQ(run(QString::number(r.first)).exitCode, 1);
}

namespace {
// mmpi-tool report --all on the first `cores` of the CPUs this test may use (0: all of them), with
// a fixed hash seed so that the files' fonts come in the same order; its messages and its PDFs with
// their creation time left out.
struct AllReports {
  QByteArray out, err;
  QMap<QString, QByteArray> pdfs;
};
AllReports reportAll(const QString& folder, const QString& out, int cores) {
  cpu_set_t allowed;
  sched_getaffinity(0, sizeof allowed, &allowed);
  QStringList cpus;
  for (int c = 0; c < CPU_SETSIZE && (cores == 0 || cpus.size() < cores); ++c)
    if (CPU_ISSET(c, &allowed)) cpus << QString::number(c);
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_HASH_SEED"), QStringLiteral("0"));
  p.setProcessEnvironment(env);
  p.start(QStringLiteral("taskset"),
          {QStringLiteral("-c"), cpus.join(QLatin1Char(',')),
           QDir(qEnvironmentVariable("MMPI_TEST_BUILD_DIR")).filePath(QStringLiteral("mmpi-tool")),
           QStringLiteral("report"), QStringLiteral("--data-dir"), folder, QStringLiteral("--all"),
           QStringLiteral("--out"), out});
  EXPECT_TRUE(p.waitForFinished(240000));
  AllReports r{p.readAllStandardOutput(), p.readAllStandardError(), {}};
  static const QRegularExpression created(QStringLiteral("/CreationDate \\(D:[0-9]+Z\\)"));
  for (const QString& name : QDir(out).entryList({QStringLiteral("*.pdf")})) {
    QFile f(QDir(out).filePath(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    r.pdfs[name] = QString::fromLatin1(f.readAll()).remove(created).toLatin1();
  }
  return r;
}
}  // namespace

// On every core the tool may use, report --all writes the same pages as one at a time, byte for byte,
// and names a record it cannot report in the order of the records, between the others.
TEST(ToolReport, AllReportsOnEveryCoreAreThoseOfOneCore) {
  TestDataFolder folder;
  {
    QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
    QSqlQuery q(db);
    ASSERT_TRUE(db.transaction());
    q.prepare(
        QStringLiteral("INSERT INTO user (姓名, 性别, 年龄, 测试日期, L, F, K, HY, D, HS, Pd, \"mf-m\", \"mf-f\", Pa, "
                       "Pt, Sc, Ma, Si) VALUES (?, ?, 30, '2026-12-20', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (int i = 0; i < 40; ++i) {
      q.addBindValue(QStringLiteral("受试者%1").arg(i));
      q.addBindValue(i % 3 == 0 ? QStringLiteral("男") : QStringLiteral("女"));
      // Record 17's score is beyond what a T-score can hold: it cannot be reported.
      for (int k = 0; k < 14; ++k) q.addBindValue(i == 16 && k == 3 ? 30000 : (i * 7 + k * 5) % 40);
      ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    ASSERT_TRUE(db.commit());
  }
  Db::closeAll();
  const AllReports one = reportAll(folder.path(), folder.file(QStringLiteral("one")), 1);
  const AllReports every = reportAll(folder.path(), folder.file(QStringLiteral("every")), 0);
  EXPECT_EQ(one.pdfs.size(), 39);
  EXPECT_TRUE(QString::fromUtf8(one.err).startsWith(QStringLiteral("记录 17："))) << one.err.toStdString();
  EXPECT_EQ(every.out, one.out);
  EXPECT_EQ(every.err, one.err);
  EXPECT_EQ(every.pdfs.keys(), one.pdfs.keys());
  for (auto it = one.pdfs.cbegin(); it != one.pdfs.cend(); ++it)
    EXPECT_TRUE(every.pdfs.value(it.key()) == it.value()) << it.key().toStdString();
}

namespace {
QString pdfTitle(const QString& pdf) {
  QProcess p;
  p.start(QStringLiteral("pdfinfo"), {pdf});
  p.waitForFinished(30000);
  for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
    if (line.startsWith(QStringLiteral("Title:"))) return line.mid(6).trimmed();
  return {};
}
QString pageText(const QString& pdf, int page) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                        QString::number(page), pdf, QStringLiteral("-")});
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput());
}
}  // namespace

// The report's PDF names its subject and date in its Title and at the head of every later page, with
// the page number; a rare name character (outside the BMP) is kept in the text; the list of
// unanswered items breaks between items, never inside a number, and no line starts with 、.
TEST(ToolReport, TitleHeadsRareCharactersAndTheUnansweredList) {
  TestDataFolder folder;
  Db::closeAll();
  const QString name = QStringLiteral("𠮷野家");
  const QByteArray sheet = (name + QStringLiteral("\t男\t30\t本科\t教师\t汉\t2026.12.20\t门诊\t北京\t")).toUtf8() +
                           QByteArray(180, '0') + QByteArray(219, '1') + '\n';
  ToolRun run =
      runTool({QStringLiteral("score"), QStringLiteral("--save"), QStringLiteral("--data-dir"), folder.path()}, sheet);
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  const QString pdf = folder.file(QStringLiteral("r.pdf"));
  run = runTool({QStringLiteral("report"), QStringLiteral("--data-dir"), folder.path(), QStringLiteral("--id"),
                 QStringLiteral("1"), QStringLiteral("--pdf"), pdf});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

  const QString title = pdfTitle(pdf);
  EXPECT_TRUE(title.contains(QStringLiteral("测试报告")) && title.contains(name) &&
              title.contains(QStringLiteral("2026.12.20")))
      << title.toStdString();
  const QString text = pdfText(pdf);

  EXPECT_TRUE(text.contains(QStringLiteral("姓名:") + name)) << text.toStdString();
  // The file whose font tables were completed is still sound to a strict reader.
  QProcess check;
  check.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
  ASSERT_TRUE(check.waitForFinished(30000)) << "qpdf is needed";
  EXPECT_EQ(check.exitCode(), 0) << check.readAll().toStdString();
  EXPECT_TRUE(check.readAllStandardOutput().contains("No syntax or stream encoding errors"));
  const QString first = pageText(pdf, 1), second = pageText(pdf, 2);
  ASSERT_FALSE(second.trimmed().isEmpty()) << "the report should run onto a second page";
  EXPECT_FALSE(first.contains(QStringLiteral("第 1 页"))) << first.toStdString();
  EXPECT_TRUE(second.contains(QStringLiteral("姓名：") + name) &&
              second.contains(QStringLiteral("测试日期：2026.12.20")) &&
              second.contains(QStringLiteral("第 2 页 共 2 页")))
      << second.toStdString();

  // The list's lines: each number whole on one line, in order, and no line opening with 、.
  const qsizetype from = text.indexOf(QStringLiteral("未答题目"));
  ASSERT_GE(from, 0) << text.toStdString();
  QList<int> numbers;
  static const QRegularExpression listLine(QStringLiteral("^[0-9、]+$")), digits(QStringLiteral("\\d+"));
  for (const QString& line : text.mid(from).split(QLatin1Char('\n'))) {
    if (numbers.size() == 180) break;
    // The list's first line after its caption; then the lines of the list alone (not the page head).
    QString items = line.trimmed();
    if (items.contains(QStringLiteral("）：")))
      items = items.section(QStringLiteral("）："), 1);
    else if (!listLine.match(items).hasMatch())
      continue;
    EXPECT_FALSE(items.startsWith(QStringLiteral("、"))) << line.toStdString();
    for (const QRegularExpressionMatch& m : digits.globalMatch(items)) numbers << m.captured(0).toInt();
  }
  QList<int> expected;
  for (int i = 1; i <= 180; ++i) expected << i;
  EXPECT_EQ(numbers, expected);
}
