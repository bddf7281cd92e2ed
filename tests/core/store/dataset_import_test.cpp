// Loading a licensed data set: every fault found before anything changes; records kept on success.
#include "core/base/FactorOrder.h"
#include "core/store/Cursor.h"
#include "core/store/DataFolder.h"
#include "core/store/DataSetImport.h"
#include "core/store/Database.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <functional>

namespace {
// A source folder: the shipped files, each changed by the given edit of its lines.
class SourceFolder {
 public:
  SourceFolder() {
    for (const char* n : {"items.tsv", "key.tsv", "tfen.tsv", "chtfen.tsv", "data"})
      QFile::copy((DataFolder::shippedFile(QStringLiteral("data")) + QLatin1Char('/')) + QLatin1String(n),
                  path(QLatin1String(n)));
    for (const char* n : {"items.tsv", "key.tsv", "tfen.tsv", "chtfen.tsv", "data"})
      QFile(path(QLatin1String(n))).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  }
  QString path(const QString& name) const { return QDir(dir_.path()).filePath(name); }
  QString dir() const { return dir_.path(); }
  QStringList lines(const QString& name) const {
    QFile f(path(name));
    f.open(QIODevice::ReadOnly);
    QStringList l = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
    return l;
  }
  void write(const QString& name, const QStringList& lines, bool gbk = false) const {
    QFile f(path(name));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    const QString text = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    if (gbk) {
      QStringEncoder enc("GBK");
      f.write(enc.encode(text));
    } else {
      f.write(text.toUtf8());
    }
  }

 private:
  QTemporaryDir dir_;
};

QString question(int id) {
  Cursor c;
  c.open(DataFolder::recordsDb(), QStringLiteral("select Question from Achievement where ID = ?"), nullptr, {id});
  return c.field(0).toString();
}
}  // namespace

TEST(DataSetImport, ReplacesTheSetAndKeepsRecords) {
  TestDataFolder folder;
  Cursor user;
  ASSERT_TRUE(user.open(DataFolder::recordsDb(), QStringLiteral("user")));
  user.addNew();
  user.setField(QStringLiteral("姓名"), QStringLiteral("李四"));
  ASSERT_TRUE(user.update());
  user.close();

  SourceFolder src;
  QStringList items = src.lines(QStringLiteral("items.tsv"));
  items[1] = QStringLiteral("1\t授权题目一。");
  src.write(QStringLiteral("items.tsv"), items, /*gbk=*/true);
  // One row for every factor, the smallest key the checks accept.
  QStringList key{QStringLiteral("type\tyes\tno")};
  for (const QString& type : FactorOrder::typeStrings()) key << type + QStringLiteral("\t0\t399");
  src.write(QStringLiteral("key.tsv"), key);

  QStringList faults;
  QString done;
  ASSERT_TRUE(DataSetImport::run(src.dir(), &faults, &done)) << faults.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(done.endsWith(QStringLiteral("items.tsv 按 GBK 编码读取，其余文件按 UTF-8 编码读取。")))
      << done.toStdString();
  EXPECT_EQ(question(1), QStringLiteral("授权题目一。"));
  EXPECT_FALSE(DataFolder::demoDataSet());
  Cursor tab1;
  ASSERT_TRUE(tab1.open(DataFolder::keyDb(), QStringLiteral("tab1")));
  EXPECT_EQ(tab1.count(), 14);
  Cursor kept;
  ASSERT_TRUE(kept.open(DataFolder::recordsDb(), QStringLiteral("user")));
  EXPECT_EQ(kept.count(), 1);
  EXPECT_EQ(kept.text(QStringLiteral("姓名")), QStringLiteral("李四"));
}

// A file is GBK only when the whole of it is GBK and not UTF-8; one bad byte in a UTF-8 file makes it
// neither, refused at its line, never read as GBK and garbled.
TEST(DataSetImport, ReadsGbkOnlyWhenTheWholeFileIsGbk) {
  TestDataFolder folder;
  const QString before = question(1);
  struct Case {
    const char* what;
    std::function<QByteArray(QByteArray)> change;  // of the UTF-8 items.tsv
    const char* said;                              // in the message; a fault when refused
    bool imported;
  };
  const auto lineEnd = [](const QByteArray& b, int line) {
    qsizetype at = -1;
    for (int i = 0; i < line; ++i) at = b.indexOf('\n', at + 1);
    return at;
  };
  const Case cases[] = {
      {"UTF-8", [](QByteArray b) { return b; }, "data 按 GBK 编码读取，其余文件按 UTF-8 编码读取。", true},
      {"a byte 0xFF at the end of line 8", [&](QByteArray b) { return b.insert(lineEnd(b, 8), '\xFF'); },
       "items.tsv，第 8 行：既不是 UTF-8 也不是 GBK", false},
      {"half a character on line 20", [&](QByteArray b) { return b.remove(lineEnd(b, 20) - 4, 2); },
       "items.tsv，第 20 行：既不是 UTF-8 也不是 GBK", false},
      {"GBK",
       [](const QByteArray& b) {
         QStringEncoder gbk("GBK");
         return QByteArray(gbk.encode(QString::fromUtf8(b)));
       },
       "data、items.tsv 按 GBK 编码读取，其余文件按 UTF-8 编码读取。", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SourceFolder src;
    QFile f(src.path(QStringLiteral("items.tsv")));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray changed = c.change(f.readAll());
    f.resize(0);
    f.write(changed);
    f.close();
    QStringList faults;
    QString done;
    EXPECT_EQ(DataSetImport::run(src.dir(), &faults, &done), c.imported)
        << faults.join(QLatin1Char('\n')).toStdString();
    const QString said = c.imported ? done : faults.join(QLatin1Char('\n'));
    EXPECT_TRUE(said.contains(QString::fromUtf8(c.said))) << said.toStdString();
    EXPECT_EQ(question(1), before);  // the same text in every case that imports
  }
}

TEST(DataSetImport, ReportsEveryFaultWithFileAndLineAndChangesNothing) {
  TestDataFolder folder;
  const QString before = question(1);
  SourceFolder src;
  QStringList items = src.lines(QStringLiteral("items.tsv"));
  items.removeLast();  // 398 items
  items[5] = QStringLiteral("7\t题号错位。");
  src.write(QStringLiteral("items.tsv"), items);
  src.write(QStringLiteral("key.tsv"), {QStringLiteral("type\tyes\tno"), QStringLiteral("L\t400\t0"),
                                        QStringLiteral("XX\t1\t0"), QStringLiteral("F\t0\t0")});
  QStringList norms = src.lines(QStringLiteral("tfen.tsv"));
  norms[3] = QStringLiteral("K\t10\t0\t10\t2");
  src.write(QStringLiteral("tfen.tsv"), norms);
  QStringList cn = src.lines(QStringLiteral("chtfen.tsv"));
  cn.removeLast();
  src.write(QStringLiteral("chtfen.tsv"), cn);
  src.write(QStringLiteral("data"), {QStringLiteral("只有一行")});

  QStringList faults;
  EXPECT_FALSE(DataSetImport::run(src.dir(), &faults));
  const QString all = faults.join(QLatin1Char('\n'));
  for (const char* expected : {"items.tsv：应有 399 题", "items.tsv，第 6 行：题号应为 5", "key.tsv，第 2 行：题号 400",
                               "key.tsv，第 3 行：“XX”", "key.tsv，第 4 行：没有指明", "tfen.tsv，第 4 行：标准差",
                               "chtfen.tsv：应有 14 行", "data：应有 45 行"})
    EXPECT_TRUE(all.contains(QString::fromUtf8(expected))) << expected << "\n" << all.toStdString();
  EXPECT_EQ(question(1), before);
  EXPECT_TRUE(DataFolder::demoDataSet());
}

// Numbers that would import and then score wrongly or not at all: each refused with its file and line,
// and nothing changes.
TEST(DataSetImport, RefusesUnsoundNumbersWithFileAndLine) {
  const QChar nul(0);
  const QString zeros49(49, QLatin1Char('0')), zeros37(37, QLatin1Char('0'));
  const QString huge = QStringLiteral("1") + QString(300, QLatin1Char('0'));
  const QString overFloat = QStringLiteral("1") + QString(40, QLatin1Char('0'));  // a double, but no float
  struct Case {
    const char* file;
    int line;  // 1-based line of the file to replace; 0 drops every row whose first field is `text`
    QString text;
    const char* expected;
  } cases[] = {
      {"tfen.tsv", 2, QStringLiteral("L\tnan\t2.0\t6.0\t2.0"), "tfen.tsv，第 2 行：“nan”不是数字"},
      {"tfen.tsv", 2, QStringLiteral("L\t5.7\tinf\t6.0\t2.0"), "tfen.tsv，第 2 行：“inf”不是数字"},
      {"tfen.tsv", 2, QStringLiteral("L\t5.7\t2.0\t6.0\t-infinity"), "tfen.tsv，第 2 行：“-infinity”不是数字"},
      {"tfen.tsv", 3, QStringLiteral("F\t26.2\t-6.4\t30.4\t7.7"), "tfen.tsv，第 3 行：标准差必须大于 0（女性常模）"},
      {"tfen.tsv", 3, QStringLiteral("F\t26.2\t6.4\t30.4\t0"), "tfen.tsv，第 3 行：标准差必须大于 0（男性常模）"},
      // 1e-50 is 0 in single precision; 1e-38 is not, but every T-score of it is far outside 16 bits.
      {"chtfen.tsv", 4, QStringLiteral("K\t13.7\t0.") + zeros49 + QStringLiteral("1\t12.3\t3.7"),
       "chtfen.tsv，第 4 行：标准差必须大于 0（女性常模）"},
      {"chtfen.tsv", 4, QStringLiteral("K\t13.7\t3.5\t12.3\t0.") + zeros37 + QStringLiteral("1"),
       "chtfen.tsv，第 4 行：原始分 0 的 T 分超出"},
      {"tfen.tsv", 4, QStringLiteral("K\t") + huge + QStringLiteral("\t3.3\t12.8\t3.9"), "tfen.tsv，第 4 行：平均数"},
      {"tfen.tsv", 4, QStringLiteral("K\t13.2\t3.3\t12.8\t") + overFloat, "tfen.tsv，第 4 行：标准差"},
      // Sound at raw 0, but the highest raw score K can reach (30 items) no longer fits.
      {"tfen.tsv", 4, QStringLiteral("K\t0\t0.005\t12.8\t3.9"), "tfen.tsv，第 4 行：原始分 17 的 T 分超出"},
      {"tfen.tsv", 5, QStringLiteral("HY\t28.2\t7.2") + nul + QStringLiteral("\t30.0\t6.0"), "tfen.tsv，第 5 行："},
      {"key.tsv", 2, QStringLiteral("L\t56") + nul + nul + QStringLiteral("\t0"), "key.tsv，第 2 行：应为"},
      {"key.tsv", 3, QStringLiteral("L\t0\t+12"), "key.tsv，第 3 行：应为"},
      {"key.tsv", 3, QStringLiteral("L\t0\t12.0"), "key.tsv，第 3 行：应为"},
      {"key.tsv", 0, QStringLiteral("Si"), "key.tsv：因子 Si 没有任何计分行"},
      {"key.tsv", 0, QStringLiteral("mf-f"), "key.tsv：因子 mf-f 没有任何计分行"},
      {"items.tsv", 2, QStringLiteral("1") + nul + QStringLiteral("\t我平时喜欢吃馄饨。"),
       "items.tsv，第 2 行：题号应为 1"},
      {"items.tsv", 3, QStringLiteral("0x2\t题目。"), "items.tsv，第 3 行：题号应为 2"},
  };
  TestDataFolder folder;
  const QString before = question(1);
  for (const Case& c : cases) {
    SourceFolder src;
    const QString file = QLatin1String(c.file);
    QStringList lines = src.lines(file);
    if (c.line > 0)
      lines[c.line - 1] = c.text;
    else
      lines.removeIf([&](const QString& l) { return l.section(QLatin1Char('\t'), 0, 0) == c.text; });
    src.write(file, lines);
    QStringList faults;
    EXPECT_FALSE(DataSetImport::run(src.dir(), &faults)) << c.expected;
    const QString all = faults.join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QString::fromUtf8(c.expected))) << c.expected << "\n" << all.toStdString();
  }
  EXPECT_EQ(question(1), before);
  EXPECT_TRUE(DataFolder::demoDataSet());
}

// A records database without our meta table: the import names it instead of failing with no reason.
TEST(DataSetImport, ARecordsDatabaseWithoutItsMetaTableIsNamed) {
  TestDataFolder folder;
  {
    QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
    ASSERT_TRUE(q.exec(QStringLiteral("DROP TABLE mmpi_meta")));
  }
  SourceFolder src;
  QStringList faults;
  EXPECT_FALSE(DataSetImport::run(src.dir(), &faults));
  const QString all = faults.join(QLatin1Char('\n'));
  EXPECT_TRUE(all.contains(QStringLiteral("缺少本程序的标记表 mmpi_meta"))) << all.toStdString();
  EXPECT_EQ(question(1).isEmpty(), false);
}
