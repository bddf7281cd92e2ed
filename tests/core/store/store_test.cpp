// The two database files as the program makes them, and the cursor at both ends.
#include "core/base/FactorOrder.h"
#include "core/store/Cursor.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/Schema.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

namespace {
QStringList tableInfo(const QSqlDatabase& db, const QString& table, int column) {
  QStringList out;
  QSqlQuery q(db);
  q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(Db::quoteIdent(table)));
  while (q.next()) out << q.value(column).toString();
  return out;
}
}  // namespace

TEST(Store, SchemaAndRowOrderOfBothFiles) {
  TestDataFolder folder;
  QSqlDatabase rec = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  ASSERT_TRUE(rec.isValid());
  EXPECT_EQ(Db::tableNames(rec),
            (QStringList{QStringLiteral("Achievement"), QStringLiteral("Tfen"), QStringLiteral("chTfen"),
                         QStringLiteral("user"), QStringLiteral("mmpi_stats"), QStringLiteral("user_answers"),
                         QStringLiteral("kcorrection"), QStringLiteral("mmpi_accounts"), QStringLiteral("mmpi_audit"),
                         QStringLiteral("mmpi_meta")}));
  EXPECT_EQ(tableInfo(rec, QStringLiteral("Achievement"), 1),
            (QStringList{QStringLiteral("ID"), QStringLiteral("Question"), QStringLiteral("keys")}));
  EXPECT_EQ(tableInfo(rec, QStringLiteral("Tfen"), 1),
            (QStringList{QStringLiteral("m_female"), QStringLiteral("sd_female"), QStringLiteral("m_male"),
                         QStringLiteral("sd_male")}));
  QStringList user = tableInfo(rec, QStringLiteral("user"), 1);
  ASSERT_EQ(user.size(), 24);
  EXPECT_EQ(user.mid(0, 10),
            (QStringList{QStringLiteral("ID"), QStringLiteral("姓名"), QStringLiteral("性别"), QStringLiteral("年龄"),
                         QStringLiteral("文化"), QStringLiteral("职业"), QStringLiteral("民族"), QStringLiteral("来源"),
                         QStringLiteral("地址"), QStringLiteral("测试日期")}));
  EXPECT_EQ(user.mid(10), FactorOrder::typeStrings());

  Cursor items;
  ASSERT_TRUE(items.open(DataFolder::recordsDb(), QStringLiteral("Achievement")));
  EXPECT_EQ(items.count(), 399);
  for (int id = 1; id <= 399; ++id, items.moveNext()) ASSERT_EQ(items.field(QStringLiteral("ID")).toInt(), id);
  EXPECT_TRUE(items.atEnd());

  for (const char* t : {"Tfen", "chTfen"}) {
    Cursor norms;
    ASSERT_TRUE(norms.open(DataFolder::recordsDb(), QString::fromLatin1(t)));
    EXPECT_EQ(norms.count(), 14);
    for (; !norms.atEnd(); norms.moveNext()) {
      EXPECT_NE(norms.field(QStringLiteral("sd_female")).toFloat(), 0.0f);
      EXPECT_NE(norms.field(QStringLiteral("sd_male")).toFloat(), 0.0f);
    }
  }

  QSqlDatabase key = Db::open(DataFolder::keyDb(), Db::Kind::Ours);
  EXPECT_EQ(tableInfo(key, QStringLiteral("tab1"), 1),
            (QStringList{QStringLiteral("type"), QStringLiteral("yes"), QStringLiteral("no")}));
  QSqlQuery q(rec);
  q.exec(QStringLiteral("PRAGMA journal_mode"));
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.value(0).toString(), QStringLiteral("wal"));
  EXPECT_TRUE(DataFolder::demoDataSet());
}

TEST(Store, CursorEndsEditAndAdd) {
  TestDataFolder folder;
  Cursor empty;
  ASSERT_TRUE(empty.open(DataFolder::keyDb(), QStringLiteral("select * from tab1 where type = ?"), nullptr,
                         {QStringLiteral("nothing")}));
  EXPECT_TRUE(empty.atStart());
  EXPECT_TRUE(empty.atEnd());
  EXPECT_EQ(empty.count(), 0);

  Cursor items;
  ASSERT_TRUE(items.open(DataFolder::recordsDb(), QStringLiteral("achievement")));
  items.movePrevious();
  EXPECT_TRUE(items.atStart());
  items.moveNext();
  EXPECT_EQ(items.field(0).toInt(), 1);
  items.moveLast();
  EXPECT_EQ(items.field(0).toInt(), 399);
  items.moveNext();
  EXPECT_TRUE(items.atEnd());
  items.movePrevious();
  EXPECT_EQ(items.field(0).toInt(), 399);

  ASSERT_TRUE(items.findFirst(QStringLiteral("id"), 250));
  items.edit();
  items.setField(QStringLiteral("keys"), QStringLiteral("是"));
  ASSERT_TRUE(items.update());
  EXPECT_EQ(items.text(QStringLiteral("keys")), QStringLiteral("是"));
  Cursor again;
  ASSERT_TRUE(again.open(DataFolder::recordsDb(), QStringLiteral("select keys from Achievement where ID = 250")));
  EXPECT_EQ(again.field(0).toString(), QStringLiteral("是"));

  Cursor user;
  ASSERT_TRUE(user.open(DataFolder::recordsDb(), QStringLiteral("user")));
  for (int i = 0; i < 2; ++i) {
    user.addNew();
    user.setField(QStringLiteral("姓名"), QStringLiteral("张三"));
    user.setField(QStringLiteral("测试日期"), QStringLiteral("2003-09-05"));
    ASSERT_TRUE(user.update());
  }
  user.moveLast();
  EXPECT_EQ(user.field(QStringLiteral("ID")).toInt(), 2);
  EXPECT_EQ(user.count(), 2);

  // The store refuses what does not fit: a text longer than its column, a text that is not a date.
  for (const auto& [column, value] : {std::pair{QStringLiteral("性别"), QStringLiteral("男男男男男男男男男男男")},
                                      std::pair{QStringLiteral("测试日期"), QStringLiteral("2003.02.30")},
                                      std::pair{QStringLiteral("测试日期"), QStringLiteral("abc")}}) {
    user.addNew();
    user.setField(column, value);
    EXPECT_FALSE(user.update()) << column.toStdString();
  }
  EXPECT_EQ(user.count(), 2);
}

TEST(Store, MissingOrDamagedFileGivesChineseMessage) {
  TestDataFolder folder;
  Db::closeAll();
  QFile::remove(DataFolder::keyDb());
  QString error;
  Cursor c;
  EXPECT_FALSE(c.open(DataFolder::keyDb(), QStringLiteral("tab1"), &error));
  EXPECT_TRUE(error.contains(QStringLiteral("db2.db"))) << error.toStdString();

  QFile f(DataFolder::recordsDb());
  Db::closeAll();
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write("this is not a database at all, just some text that is long enough to be read as a header....");
  f.close();
  QFile::remove(DataFolder::recordsDb() + QStringLiteral("-wal"));
  QFile::remove(DataFolder::recordsDb() + QStringLiteral("-shm"));
  error.clear();
  EXPECT_FALSE(DataFolder::ensure(&error));
  EXPECT_TRUE(error.contains(QStringLiteral("testdb.db"))) << error.toStdString();
}

namespace {
QStringList g_log;
void keepLog(QtMsgType, const QMessageLogContext&, const QString& text) { g_log << text; }
}  // namespace

// A message names the cause in Chinese and nothing else; the engine's words go to the log.
TEST(Store, TheMessageIsTheChineseReasonAndTheEngineTextGoesToTheLog) {
  TestDataFolder folder;
  QLoggingCategory::setFilterRules(QStringLiteral("mmpi.core.warning=true"));
  g_log.clear();
  const QtMessageHandler before = qInstallMessageHandler(keepLog);
  const QString junk = folder.file(QStringLiteral("junk.db"));
  QFile f(junk);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(4096, 'x'));
  f.close();
  QString notADatabase;
  EXPECT_FALSE(Db::open(junk, Db::Kind::Foreign, &notADatabase).isValid());

  QString noTable;
  Cursor c;
  EXPECT_FALSE(c.open(DataFolder::recordsDb(), QStringLiteral("SELECT * FROM nosuch"), &noTable));

  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  QSqlQuery q(db);
  ASSERT_TRUE(q.exec(QStringLiteral("CREATE TEMP TABLE t (x TEXT CHECK (length(x) <= 2))")));
  EXPECT_FALSE(q.exec(QStringLiteral("INSERT INTO t VALUES ('abc')")));
  const QString constraint = Db::describe(q.lastError());

  const struct {
    QString message;
    const char16_t* reason;
    const char* engine;
  } cases[] = {
      {notADatabase, u"已损坏或不是数据库", "file is not a database"},
      {noTable, u"数据表不存在", "no such table"},
      {constraint, u"数据不符合数据表的限制", "CHECK constraint failed"},
  };
  qInstallMessageHandler(before);
  QLoggingCategory::setFilterRules(QString());
  const QString log = g_log.join(QLatin1Char('\n'));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message.toStdString());
    EXPECT_TRUE(c.message.contains(QString::fromUtf16(c.reason)));
    QString words = c.message;
    words.remove(QRegularExpression(QStringLiteral("\\w+\\.db")));  // the file's name
    EXPECT_FALSE(words.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))));
    EXPECT_TRUE(log.contains(QLatin1String(c.engine))) << log.toStdString();
  }
}

// The engine's error on a file it cannot use is turned into the cause: a damaged file is called
// damaged, a full disk, a read-only file or a file in use are not.
TEST(Store, FailureTextNamesTheRealCause) {
  QTemporaryDir dir;
  const QString path = QDir(dir.path()).filePath(QStringLiteral("testdb.db"));
  const struct {
    const char* code;
    const char* cause;
  } cases[] = {
      {"26", "testdb.db 已损坏或不是数据库"},
      {"11", "testdb.db 已损坏或不是数据库"},
      {"267", "testdb.db 已损坏或不是数据库"},
      {"13", "磁盘已满"},
      {"8", "testdb.db 是只读的"},
      {"1032", "testdb.db 是只读的"},
      {"14", "无法打开数据库文件 testdb.db"},
      {"3", "没有访问数据库文件 testdb.db 的权限"},
      {"10", "读写数据库文件 testdb.db 时出错"},
      {"5", "正被另一个程序使用"},
      {"6", "正被另一个程序使用"},
      {"7", "内存不足"},
      {"", "无法使用数据库文件 testdb.db"},
  };
  for (const auto& c : cases) {
    const QSqlError e(QStringLiteral("driver words"), QStringLiteral("engine words"), QSqlError::StatementError,
                      QString::fromLatin1(c.code));
    const QString text = Db::failureText(path, e);
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.cause))) << c.code << ": " << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("words"))) << text.toStdString();
    if (QByteArray(c.code) != "26" && QByteArray(c.code) != "11" && QByteArray(c.code) != "267") {
      EXPECT_FALSE(text.contains(QStringLiteral("已损坏"))) << c.code << ": " << text.toStdString();
    }
  }
}

// A name is found as the engine finds it: ASCII letters in any case, nothing else folded.
TEST(Store, FindTableMatchesNamesAsTheEngineDoes) {
  QTemporaryDir dir;
  const QString path = QDir(dir.path()).filePath(QStringLiteral("names.db"));
  {
    QSqlDatabase db = Db::open(path, Db::Kind::Foreign, nullptr, false);
    QSqlQuery q(db);
    const QString kelvin = QString(QChar(0x212A)) + QStringLiteral("eep");  // KELVIN SIGN, then "eep"
    ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE keep (x)")));
    ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE %1 (x)").arg(Db::quoteIdent(kelvin))));
    EXPECT_EQ(Db::findTable(db, kelvin), kelvin);
    EXPECT_EQ(Db::findTable(db, QStringLiteral("KEEP")), QStringLiteral("keep"));
    EXPECT_EQ(Db::findTable(db, QString(QChar(0x212A)) + QStringLiteral("EEP")), kelvin);
    EXPECT_EQ(Db::findTable(db, QStringLiteral("kee")), QString());
  }
  Db::close(path);
}

// The data folder holds the user's working files only: the shipped help pages and media are read
// where they are; the copies an earlier version made go while unchanged, a changed one stays, and
// the analysis file is the user's (replaced only by an import).
TEST(Store, TheFolderKeepsOnlyWhatTheUserChanges) {
  TestDataFolder folder;
  QStringList made = QDir(folder.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  made.removeIf(
      [](const QString& n) { return n.endsWith(QLatin1String("-wal")) || n.endsWith(QLatin1String("-shm")); });
  EXPECT_EQ(made, (QStringList{QStringLiteral("data"), QStringLiteral("db2.db"), QStringLiteral("testdb.db")}));
  const QDir shipped(DataFolder::shippedDir());
  ASSERT_TRUE(QFileInfo(shipped.filePath(QStringLiteral("help/index.html"))).isFile());
  EXPECT_EQ(DataFolder::helpDir(), shipped.filePath(QStringLiteral("help")));
  EXPECT_EQ(DataFolder::mediaFile(QStringLiteral("gg.gif")), shipped.filePath(QStringLiteral("media/gg.gif")));

  // What an earlier version left: the help pages and media, one page changed by hand.
  ASSERT_TRUE(QDir().mkpath(folder.file(QStringLiteral("help"))));
  for (const auto& [from, to] :
       {std::pair{"help/index.html", "help/index.html"}, std::pair{"help/faq.html", "help/faq.html"},
        std::pair{"media/gg.gif", "gg.gif"}, std::pair{"media/morning.mid", "morning.mid"}})
    ASSERT_TRUE(QFile::copy(shipped.filePath(QLatin1String(from)), folder.file(QLatin1String(to))));
  for (const QString& path : {folder.file(QStringLiteral("help/faq.html")), DataFolder::analysisFile()}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("old");
  }
  // Texts of the set in use (as an import would have recorded them).
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  ASSERT_TRUE(Schema::setMeta(db, Schema::kAnalysisDigestKey, Schema::analysisDigest("old")));
  QString error;
  ASSERT_TRUE(DataFolder::ensure(&error)) << error.toStdString();
  for (const char* gone : {"help/index.html", "gg.gif", "morning.mid"})
    EXPECT_FALSE(QFileInfo::exists(folder.file(QLatin1String(gone)))) << gone;
  EXPECT_TRUE(QFileInfo::exists(folder.file(QStringLiteral("help/faq.html"))));
  QFile analysis(DataFolder::analysisFile());
  ASSERT_TRUE(analysis.open(QIODevice::ReadOnly));
  EXPECT_EQ(analysis.readAll(), QByteArray("old"));
}
