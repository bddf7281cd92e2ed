// Loading a licensed data set: every fault found before anything changes; records kept on success.
#include "core/store/Cursor.h"
#include "core/store/DataFolder.h"
#include "core/store/DataSetImport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

namespace {
// A source folder: the shipped files, each changed by the given edit of its lines.
class SourceFolder {
 public:
  SourceFolder() {
    for (const char* n : {"items.tsv", "key.tsv", "tfen.tsv", "chtfen.tsv", "data"})
      QFile::copy(QStringLiteral(":/shipped/data/") + QLatin1String(n), path(QLatin1String(n)));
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
  QStringList key{QStringLiteral("type\tyes\tno"), QStringLiteral("L\t1\t0"), QStringLiteral("Si\t0\t399")};
  src.write(QStringLiteral("key.tsv"), key);

  QStringList faults;
  ASSERT_TRUE(DataSetImport::run(src.dir(), &faults)) << faults.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(question(1), QStringLiteral("授权题目一。"));
  EXPECT_FALSE(DataFolder::demoDataSet());
  Cursor tab1;
  ASSERT_TRUE(tab1.open(DataFolder::keyDb(), QStringLiteral("tab1")));
  EXPECT_EQ(tab1.count(), 2);
  Cursor kept;
  ASSERT_TRUE(kept.open(DataFolder::recordsDb(), QStringLiteral("user")));
  EXPECT_EQ(kept.count(), 1);
  EXPECT_EQ(kept.text(QStringLiteral("姓名")), QStringLiteral("李四"));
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
