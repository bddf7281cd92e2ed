// Export and import between the records database and another file, through the real windows.
#include "core/transfer/Transfer.h"
#include "core/records/StoredAnswers.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/Schema.h"
#include "core/transfer/TableModel.h"
#include "core/transfer/TransferState.h"
#include "gui/datamgmt/Commands.h"
#include "gui/datamgmt/NavigationBar.h"
#include "gui/datamgmt/frmmmpi14.h"
#include "gui/datamgmt/frmmmpi15.h"
#include "gui/datamgmt/frmmmpi16.h"
#include "gui/kit/WindowRegistry.h"
#include "support/TestSupport.h"
#include "support/WindowDriving.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>

namespace {

struct Record {
  QString name;
  QString sex;
  int L;
};

// Appends records to a table with the columns of `user`.
void addRecords(QSqlDatabase db, const QString& table, const QList<Record>& records) {
  QSqlQuery q(db);
  ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO %1 (\"姓名\", \"性别\", \"年龄\", \"文化\", \"职业\", \"民族\", "
                                       "\"来源\", \"地址\", \"测试日期\", \"L\", \"Si\") VALUES "
                                       "(?, ?, 35, '大学', '教师', '汉', '本市', '', '2024-03-01', ?, 7)")
                            .arg(Db::quoteIdent(table))))
      << q.lastError().text().toStdString();
  for (const Record& r : records) {
    q.addBindValue(r.name);
    q.addBindValue(r.sex);
    q.addBindValue(r.L);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
  }
}

QList<std::pair<QString, QString>> tableInfo(QSqlDatabase db, const QString& table) {
  QList<std::pair<QString, QString>> out;
  QSqlQuery q(db);
  q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(Db::quoteIdent(table)));
  while (q.next()) out.append({q.value(1).toString(), q.value(2).toString()});
  return out;
}

class Transfers : public ::testing::Test {
 protected:
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) w->close();
    processEvents();
  }
  QString otherFile(const QString& name) const { return QDir(other_.path()).filePath(name); }

  TestDataFolder folder_;
  QTemporaryDir other_;
  ScriptedDialogs dialogs_;
};

// Runs the chain to the transfer window: the main-window command, then "新 建" or "打 开" (and the
// table window when a table is given).
frmmmpi15* openChain(ScriptedDialogs& dialogs, const QString& direction, const QString& file, bool create,
                     const QString& table = {}) {
  openTransfer(direction);
  auto* w14 = WindowRegistry::find<frmmmpi14>();
  EXPECT_TRUE(w14 && w14->Command1->isEnabled());
  if (!w14) return nullptr;
  dialogs.fileAnswers << file;
  click(create ? w14->Command1 : w14->Command2);
  if (!create) {
    auto* w16 = WindowRegistry::find<frmmmpi16>();
    EXPECT_TRUE(w16);
    if (!w16) return nullptr;
    const auto found = w16->List1->findItems(table, Qt::MatchExactly);
    EXPECT_EQ(found.size(), 1) << table.toStdString();
    if (found.isEmpty()) return nullptr;
    w16->List1->setCurrentItem(found.first());
    click(w16->Command1);
  }
  return WindowRegistry::find<frmmmpi15>();
}

}  // namespace

TEST_F(Transfers, ExportToNewFileHoldsOneTableUserOfTheRecordsStructure) {
  addRecords(records(), QStringLiteral("user"),
             {{QStringLiteral("甲"), QStringLiteral("男"), 3},
              {QStringLiteral("乙"), QStringLiteral("女"), 4},
              {QStringLiteral("丙"), QStringLiteral("男"), 5}});
  exec(records(), QStringLiteral("DELETE FROM \"user\" WHERE \"姓名\" = '甲'"));  // IDs now start at 2
  const QString file = otherFile(QStringLiteral("export.db"));
  frmmmpi15* w = openChain(dialogs_, QStringLiteral("export"), file, true);
  ASSERT_TRUE(w);
  EXPECT_FALSE(WindowRegistry::find<frmmmpi14>());
  EXPECT_EQ(TransferState().file_mode, QStringLiteral("create"));
  EXPECT_EQ(TransferState().other_db_path, file);
  EXPECT_EQ(w->Label2->text(), QDir::toNativeSeparators(DataFolder::recordsDb()) + QStringLiteral("|user"));
  EXPECT_EQ(w->Label3->text(), file + QStringLiteral("|User"));
  EXPECT_EQ(w->Data1->y(), w->Data2->y());  // the two navigators side by side, level
  EXPECT_EQ(w->DBGrid1->model()->rowCount(), 2);
  EXPECT_EQ(w->DBGrid2->model()->rowCount(), 1);  // the new-row line only

  click(w->Command2);
  EXPECT_TRUE(dialogs_.messages().isEmpty()) << dialogs_.messages().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(qobject_cast<TableModel*>(w->DBGrid2->model())->recordCount(), 2);

  QSqlDatabase out = Db::open(file, Db::Kind::Foreign);
  EXPECT_EQ(Db::tableNames(out), QStringList{QStringLiteral("User")});
  EXPECT_EQ(tableInfo(out, QStringLiteral("User")), tableInfo(records(), QStringLiteral("user")));
  EXPECT_EQ(column(out, QStringLiteral("SELECT \"ID\" FROM \"User\" ORDER BY rowid")),
            (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
  EXPECT_EQ(column(out, QStringLiteral("SELECT \"姓名\" || \"性别\" || \"年龄\" || \"测试日期\" || \"L\" || \"Si\" "
                                       "FROM \"User\" ORDER BY rowid")),
            (QStringList{QStringLiteral("乙女35.02024-03-0147"), QStringLiteral("丙男35.02024-03-0157")}));
  // The ID numbers itself; text columns take "", and sizes still hold.
  exec(out, QStringLiteral("INSERT INTO \"User\" (\"姓名\", \"地址\") VALUES ('', '')"));
  EXPECT_EQ(column(out, QStringLiteral("SELECT max(\"ID\") FROM \"User\"")), QStringList{QStringLiteral("3")});
  QSqlQuery tooLong(out);
  EXPECT_FALSE(
      tooLong.exec(QStringLiteral("INSERT INTO \"User\" (\"性别\") VALUES ('%1')").arg(QString(11, QLatin1Char('x')))));

  click(w->Command5);
  EXPECT_FALSE(WindowRegistry::find<frmmmpi15>());
}

TEST_F(Transfers, SameSelectionTwiceGivesTwoCopiesInSelectionOrder) {
  addRecords(records(), QStringLiteral("user"),
             {{QStringLiteral("一"), QStringLiteral("男"), 1},
              {QStringLiteral("二"), QStringLiteral("女"), 2},
              {QStringLiteral("三"), QStringLiteral("男"), 3}});
  frmmmpi15* w = openChain(dialogs_, QStringLiteral("export"), otherFile(QStringLiteral("e.db")), true);
  ASSERT_TRUE(w);
  click(w->Command1);  // nothing selected: nothing copied
  EXPECT_EQ(
      Transfer::rowCount({{}, QStringLiteral("User"), Db::open(otherFile(QStringLiteral("e.db")), Db::Kind::Foreign)}),
      0);
  selectRows(w->DBGrid1, {2, 0});
  EXPECT_EQ(w->selectedSourceRows(), (QList<int>{2, 0}));
  click(w->Command1);
  click(w->Command1);
  QSqlDatabase out = Db::open(otherFile(QStringLiteral("e.db")), Db::Kind::Foreign);
  EXPECT_EQ(column(out, QStringLiteral("SELECT \"ID\" || \"姓名\" FROM \"User\" ORDER BY rowid")),
            (QStringList{QStringLiteral("1三"), QStringLiteral("2一"), QStringLiteral("3三"), QStringLiteral("4一")}));
  EXPECT_EQ(qobject_cast<TableModel*>(w->DBGrid2->model())->recordCount(), 4);
  EXPECT_TRUE(dialogs_.messages().isEmpty());
}

TEST_F(Transfers, OnlyTheColumnNamedExactlyIDIsLeftOut) {
  QSqlDatabase db = Db::open(otherFile(QStringLiteral("ids.db")), Db::Kind::Foreign, nullptr, false);
  exec(db, QStringLiteral("CREATE TABLE upper (\"ID\" INTEGER, \"姓名\" TEXT)"));
  exec(db, QStringLiteral("CREATE TABLE lower (\"id\" INTEGER, \"姓名\" TEXT)"));
  exec(db, QStringLiteral("CREATE TABLE target (\"id\" INTEGER, \"姓名\" TEXT)"));
  exec(db, QStringLiteral("INSERT INTO upper VALUES (70, '大写')"));
  exec(db, QStringLiteral("INSERT INTO lower VALUES (71, '小写')"));
  const Transfer::Side target{{}, QStringLiteral("target"), db};
  for (const char* t : {"upper", "lower"}) {
    const Transfer::Side source{{}, QString::fromLatin1(t), db};
    EXPECT_TRUE(Transfer::CopyAllRows(source, target).ok);
  }
  EXPECT_EQ(column(db, QStringLiteral("SELECT coalesce(\"id\", '-') || \"姓名\" FROM target ORDER BY rowid")),
            (QStringList{QStringLiteral("-大写"), QStringLiteral("71小写")}));
}

TEST_F(Transfers, ImportFromATableWithOneColumnMoreAddsNothing) {
  const QString file = otherFile(QStringLiteral("more.db"));
  QSqlDatabase db = Db::open(file, Db::Kind::Foreign, nullptr, false);
  exec(db, Schema::userTableSql(QStringLiteral("archive")));
  exec(db, QStringLiteral("ALTER TABLE archive ADD COLUMN \"备注\" TEXT"));
  addRecords(db, QStringLiteral("archive"),
             {{QStringLiteral("外"), QStringLiteral("男"), 1}, {QStringLiteral("来"), QStringLiteral("女"), 2}});
  frmmmpi15* w = openChain(dialogs_, QStringLiteral("import"), file, false, QStringLiteral("archive"));
  ASSERT_TRUE(w);  // the structure check lets further columns pass
  EXPECT_EQ(w->Label2->text(), file + QStringLiteral("|archive"));
  EXPECT_EQ(w->Label3->text(), QDir::toNativeSeparators(DataFolder::recordsDb()) + QStringLiteral("|user"));
  click(w->Command2);
  EXPECT_EQ(dialogs_.messages(), QStringList{QStringLiteral("添加数据错误！")});
  EXPECT_EQ(column(records(), QStringLiteral("SELECT count(*) FROM \"user\"")), QStringList{QStringLiteral("0")});
}

TEST_F(Transfers, StructureCheckOfTheChosenTable) {
  const QString file = otherFile(QStringLiteral("shapes.db"));
  {
    QSqlDatabase db = Db::open(file, Db::Kind::Foreign, nullptr, false);
    exec(db, Schema::userTableSql(QStringLiteral("same")));
    QString textL = Schema::userTableSql(QStringLiteral("textL"));
    textL.replace(QStringLiteral("\"L\" SMALLINT"), QStringLiteral("\"L\" VARCHAR(10)"));
    exec(db, textL);
    QString lowerL = Schema::userTableSql(QStringLiteral("lowerl"));
    lowerL.replace(QStringLiteral("\"L\""), QStringLiteral("\"l\""));
    exec(db, lowerL);
    exec(db, Schema::userTableSql(QStringLiteral("extra")));
    exec(db, QStringLiteral("ALTER TABLE extra ADD COLUMN \"备注\" TEXT"));
    // Other sizes and another column order still fit.
    QString reordered = Schema::userTableSql(QStringLiteral("loose"));
    reordered.replace(QStringLiteral("VARCHAR(50)"), QStringLiteral("varchar(80)"));
    exec(db, reordered);
    exec(db, QStringLiteral("CREATE TABLE msysLower (\"x\" TEXT)"));
    exec(db, QStringLiteral("CREATE TABLE MSysObjects (\"x\" TEXT)"));  // the engine's own: never listed
  }
  Db::close(file);
  struct Case {
    const char* table;
    bool fits;
  };
  for (const Case& c : {Case{"textL", false}, Case{"lowerl", false}, Case{"same", true}, Case{"extra", true},
                        Case{"loose", true}, Case{"msysLower", false}}) {
    SCOPED_TRACE(c.table);
    dialogs_.clear();
    openTransfer(QStringLiteral("export"));
    dialogs_.fileAnswers << file;
    click(WindowRegistry::find<frmmmpi14>()->Command2);
    auto* w16 = WindowRegistry::find<frmmmpi16>();
    ASSERT_TRUE(w16);
    EXPECT_EQ(w16->windowTitle(), file);
    QStringList listed;
    for (int i = 0; i < w16->List1->count(); ++i) listed << w16->List1->item(i)->text();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("same"), QStringLiteral("textL"), QStringLiteral("lowerl"),
                                   QStringLiteral("extra"), QStringLiteral("loose"), QStringLiteral("msysLower")}));
    TransferState().other_table = QStringLiteral("earlier");
    w16->List1->setCurrentItem(w16->List1->findItems(QString::fromLatin1(c.table), Qt::MatchExactly).first());
    click(w16->Command1);
    if (c.fits) {
      EXPECT_TRUE(dialogs_.messages().isEmpty());
      EXPECT_EQ(TransferState().other_table, QString::fromLatin1(c.table));
      EXPECT_FALSE(WindowRegistry::find<frmmmpi16>());
      ASSERT_TRUE(WindowRegistry::find<frmmmpi15>());
      EXPECT_EQ(WindowRegistry::find<frmmmpi15>()->Label3->text(), file + QLatin1Char('|') + QLatin1String(c.table));
      click(WindowRegistry::find<frmmmpi15>()->Command5);
    } else {
      EXPECT_EQ(dialogs_.messages(), QStringList{QStringLiteral("结构不符！")});
      EXPECT_EQ(TransferState().other_table, QStringLiteral("earlier"));
      EXPECT_TRUE(WindowRegistry::find<frmmmpi16>());
      click(w16->Command2);
    }
    EXPECT_FALSE(WindowRegistry::find<frmmmpi16>());
  }
}

TEST_F(Transfers, TableWindowCreatesTablesUnderQuotedNamesAndRefusesBadOnes) {
  const QString file = otherFile(QStringLiteral("tables.db"));
  exec(Db::open(file, Db::Kind::Foreign, nullptr, false), QStringLiteral("CREATE TABLE first (x TEXT)"));
  Db::close(file);
  openTransfer(QStringLiteral("import"));
  dialogs_.fileAnswers << file;
  click(WindowRegistry::find<frmmmpi14>()->Command2);
  auto* w = WindowRegistry::find<frmmmpi16>();
  ASSERT_TRUE(w);

  click(w->Command1);  // nothing selected
  EXPECT_EQ(dialogs_.messages(), QStringList{QStringLiteral("数据表打开错误！")});

  // Cancelled prompt, empty name, a name taken (in any letter case), a name SQLite keeps for itself.
  dialogs_.inputAnswers << std::nullopt << QString() << QStringLiteral("FIRST") << QStringLiteral("sqlite_mine");
  for (int i = 0; i < 4; ++i) click(w->Command3);
  EXPECT_EQ(dialogs_.calls[2].kind, QStringLiteral("input"));
  EXPECT_EQ(dialogs_.calls[2].text, QStringLiteral("输入新表名："));
  EXPECT_EQ(dialogs_.calls[2].title, QStringLiteral("输入新表名"));
  EXPECT_EQ(dialogs_.messages().mid(1), QStringList(4, QStringLiteral("创建新表错误！")));
  EXPECT_EQ(w->List1->count(), 1);

  const QString odd = QStringLiteral("x\"; DROP TABLE first; --");
  dialogs_.inputAnswers << QStringLiteral("新表") << odd;
  click(w->Command3);
  click(w->Command3);
  ASSERT_EQ(w->List1->count(), 3);
  EXPECT_EQ(w->List1->item(1)->text(), QStringLiteral("新表"));
  EXPECT_EQ(w->List1->item(2)->text(), odd);
  EXPECT_FALSE(w->List1->item(1)->isSelected());
  EXPECT_EQ(Db::tableNames(Db::open(file, Db::Kind::Foreign)),
            (QStringList{QStringLiteral("first"), QStringLiteral("新表"), odd}));

  dialogs_.clear();
  w->List1->setCurrentRow(1);
  click(w->Command1);
  EXPECT_TRUE(dialogs_.messages().isEmpty());
  ASSERT_TRUE(WindowRegistry::find<frmmmpi15>());
  EXPECT_EQ(TransferState().other_table, QStringLiteral("新表"));
}

TEST_F(Transfers, FailureInTheMiddleOfCopyAllKeepsTheRowsBefore) {
  const QString file = otherFile(QStringLiteral("loose.db"));
  QSqlDatabase db = Db::open(file, Db::Kind::Foreign, nullptr, false);
  // Same names and kinds as `user`, but without its size checks.
  QString loose = Schema::userTableSql(QStringLiteral("loose"));
  loose.replace(QRegularExpression(QStringLiteral(" CHECK\\(length\\([^)]*\\) <= \\d+\\)")), QString());
  exec(db, loose);
  addRecords(db, QStringLiteral("loose"),
             {{QStringLiteral("一"), QStringLiteral("男"), 1},
              {QStringLiteral("二"), QStringLiteral("女"), 2},
              {QString(60, QChar(u'长')), QStringLiteral("男"), 3},
              {QStringLiteral("四"), QStringLiteral("女"), 4}});
  addRecords(records(), QStringLiteral("user"), {{QStringLiteral("原有"), QStringLiteral("男"), 9}});
  frmmmpi15* w = openChain(dialogs_, QStringLiteral("import"), file, false, QStringLiteral("loose"));
  ASSERT_TRUE(w);
  click(w->Command2);
  EXPECT_EQ(dialogs_.messages(), QStringList{QStringLiteral("添加数据错误！")});
  EXPECT_EQ(column(records(), QStringLiteral("SELECT \"姓名\" FROM \"user\" ORDER BY rowid")),
            (QStringList{QStringLiteral("原有"), QStringLiteral("一"), QStringLiteral("二")}));
  // The grid is not read again after a failure.
  EXPECT_EQ(qobject_cast<TableModel*>(w->DBGrid2->model())->recordCount(), 1);
  QSqlQuery q(records());
  EXPECT_TRUE(q.exec(QStringLiteral("BEGIN IMMEDIATE")));  // no transaction was left open
  q.exec(QStringLiteral("ROLLBACK"));
}

TEST_F(Transfers, DeletesAskFirstWithTheNumberOfRows) {
  addRecords(records(), QStringLiteral("user"),
             {{QStringLiteral("一"), QStringLiteral("男"), 1},
              {QStringLiteral("二"), QStringLiteral("女"), 2},
              {QStringLiteral("三"), QStringLiteral("男"), 3}});
  const QString file = otherFile(QStringLiteral("keep.db"));
  QSqlDatabase db = Db::open(file, Db::Kind::Foreign, nullptr, false);
  exec(db, Schema::userTableSql(QStringLiteral("archive")));
  Db::close(file);
  // Import mode: the target is `user` itself, the stored test records.
  frmmmpi15* w = openChain(dialogs_, QStringLiteral("import"), file, false, QStringLiteral("archive"));
  ASSERT_TRUE(w);
  auto count = [] { return column(records(), QStringLiteral("SELECT count(*) FROM \"user\"")).value(0).toInt(); };
  dialogs_.clear();

  click(w->Command2);  // empty source: nothing, no message
  click(w->Command3);  // nothing selected: nothing to ask
  EXPECT_TRUE(dialogs_.calls.isEmpty());

  selectRows(w->DBGrid2, {0, 2});
  dialogs_.confirmAnswers << false;
  click(w->Command3);
  ASSERT_EQ(dialogs_.calls.size(), 1);
  EXPECT_EQ(dialogs_.calls[0].kind, QStringLiteral("confirm"));
  EXPECT_TRUE(dialogs_.calls[0].text.contains(QStringLiteral(" 2 条"))) << dialogs_.calls[0].text.toStdString();
  EXPECT_EQ(count(), 3);
  dialogs_.confirmAnswers << true;
  click(w->Command3);
  EXPECT_EQ(column(records(), QStringLiteral("SELECT \"姓名\" FROM \"user\"")), QStringList{QStringLiteral("二")});
  EXPECT_EQ(qobject_cast<TableModel*>(w->DBGrid2->model())->recordCount(), 1);

  dialogs_.clear();
  dialogs_.confirmAnswers << false;
  click(w->Command4);
  EXPECT_TRUE(dialogs_.calls.value(0).text.contains(QStringLiteral("全部 1 条")));
  EXPECT_EQ(count(), 1);
  dialogs_.confirmAnswers << true;
  click(w->Command4);
  EXPECT_EQ(count(), 0);
  dialogs_.clear();
  click(w->Command4);  // empty target: nothing asked, nothing shown
  EXPECT_TRUE(dialogs_.calls.isEmpty());
}

TEST_F(Transfers, TargetGridWritesEditsAndNewRowsToItsTable) {
  addRecords(records(), QStringLiteral("user"), {{QStringLiteral("一"), QStringLiteral("男"), 1}});
  const QString file = otherFile(QStringLiteral("edit.db"));
  frmmmpi15* w = openChain(dialogs_, QStringLiteral("export"), file, true);
  ASSERT_TRUE(w);
  click(w->Command2);
  QAbstractItemModel* m = w->DBGrid2->model();
  QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_FALSE(w->DBGrid1->model()->flags(w->DBGrid1->model()->index(0, 1)) & Qt::ItemIsEditable);

  EXPECT_TRUE(m->setData(m->index(0, 1), QStringLiteral("改名")));
  EXPECT_TRUE(m->setData(m->index(0, 10), QStringLiteral("12")));
  EXPECT_TRUE(m->setData(m->index(1, 1), QStringLiteral("新来的")));  // the new-row line
  EXPECT_EQ(m->rowCount(), 3);
  EXPECT_EQ(m->headerData(2, Qt::Vertical).toString(), QStringLiteral("*"));
  QSqlDatabase out = Db::open(file, Db::Kind::Foreign);
  EXPECT_EQ(column(out, QStringLiteral("SELECT \"ID\" || ':' || \"姓名\" || ':' || coalesce(\"L\", '-') || ':' || "
                                       "typeof(\"L\") FROM \"User\" ORDER BY rowid")),
            (QStringList{QStringLiteral("1:改名:12:integer"), QStringLiteral("2:新来的:-:null")}));

  // A value the table refuses: the message comes once the edit is over, and nothing changes.
  EXPECT_FALSE(m->setData(m->index(0, 10), QStringLiteral("40000")));
  processEvents();
  EXPECT_EQ(dialogs_.messages(), QStringList{QStringLiteral("修改数据错误！")});
  EXPECT_EQ(m->index(0, 10).data().toString(), QStringLiteral("12"));

  // Delete in the grid asks like "<".
  dialogs_.clear();
  selectRows(w->DBGrid2, {1});
  dialogs_.confirmAnswers << true;
  w->DBGrid2->setFocus();
  QTest::keyClick(w->DBGrid2, Qt::Key_Delete);
  processEvents();
  EXPECT_EQ(dialogs_.calls.value(0).kind, QStringLiteral("confirm"));
  EXPECT_EQ(column(out, QStringLiteral("SELECT \"姓名\" FROM \"User\"")), QStringList{QStringLiteral("改名")});
}

TEST_F(Transfers, FileWindowChecksExistenceAndNeedsAFileToImport) {
  const QString existing = otherFile(QStringLiteral("there.db"));
  exec(Db::open(existing, Db::Kind::Foreign, nullptr, false), QStringLiteral("CREATE TABLE t (x)"));
  Db::close(existing);
  openTransfer(QStringLiteral("export"));
  auto* w = WindowRegistry::find<frmmmpi14>();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->windowTitle(), QStringLiteral("明尼苏达多相人格测定数据管理"));
  EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
  click(w->Command1);  // cancelled
  click(w->Command2);  // cancelled
  dialogs_.fileAnswers << existing << otherFile(QStringLiteral("missing.db"));
  click(w->Command1);
  click(w->Command2);
  EXPECT_EQ(dialogs_.messages(), (QStringList{QStringLiteral("文件已存在，请输入新文件名！"),
                                              QStringLiteral("文件不存在，请打开已存在的文件！")}));
  EXPECT_EQ(dialogs_.calls[0].title, QStringLiteral("*.db"));
  // The window's own check is the only one: the dialogs neither ask to overwrite nor refuse a missing name.
  for (const Dialogs::Recorder::Call& call : dialogs_.calls) {
    if (call.kind != QLatin1String("message")) {
      EXPECT_TRUE(call.unchecked) << call.kind.toStdString();
    }
  }
  EXPECT_TRUE(WindowRegistry::find<frmmmpi14>());
  EXPECT_FALSE(QFileInfo::exists(otherFile(QStringLiteral("missing.db"))));

  // "新 建" in import mode: no dialog, a message, the window stays.
  dialogs_.clear();
  openTransfer(QStringLiteral("import"));
  EXPECT_EQ(WindowRegistry::find<frmmmpi14>(), w);
  click(w->Command1);
  ASSERT_EQ(dialogs_.calls.size(), 1);
  EXPECT_EQ(dialogs_.calls[0].kind, QStringLiteral("message"));
  EXPECT_TRUE(dialogs_.calls[0].text.contains(QStringLiteral("已有的数据库文件")));
  EXPECT_TRUE(WindowRegistry::find<frmmmpi14>());
  EXPECT_FALSE(WindowRegistry::find<frmmmpi15>());
}

TEST_F(Transfers, ExportedFileImportsIntoAFreshInstallation) {
  addRecords(records(), QStringLiteral("user"),
             {{QStringLiteral("甲"), QStringLiteral("男"), 3}, {QStringLiteral("乙"), QStringLiteral("女"), 4}});
  const QString file = otherFile(QStringLiteral("carry.db"));
  frmmmpi15* w = openChain(dialogs_, QStringLiteral("export"), file, true);
  ASSERT_TRUE(w);
  click(w->Command2);
  click(w->Command5);
  const QStringList exported = column(records(), QStringLiteral("SELECT \"姓名\" || \"性别\" || \"L\" FROM \"user\""));

  TestDataFolder fresh;  // another installation, its `user` empty
  ASSERT_EQ(column(records(), QStringLiteral("SELECT count(*) FROM \"user\"")), QStringList{QStringLiteral("0")});
  w = openChain(dialogs_, QStringLiteral("import"), file, false, QStringLiteral("User"));
  ASSERT_TRUE(w);
  click(w->Command2);
  EXPECT_TRUE(dialogs_.messages().isEmpty()) << dialogs_.messages().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(column(records(), QStringLiteral("SELECT \"姓名\" || \"性别\" || \"L\" FROM \"user\"")), exported);
  click(w->Command5);
}

// The program's own files are never the other side, whatever path reaches them; the store stays
// whole for every other program that reads and writes it meanwhile.
TEST_F(Transfers, TheProgramsOwnFilesAreRefusedWhateverPathReachesThem) {
  addRecords(records(), QStringLiteral("user"), {{QStringLiteral("甲"), QStringLiteral("男"), 3}});
  const QString live = DataFolder::recordsDb(), dir = DataFolder::path();
  ASSERT_TRUE(QFile::link(live, otherFile(QStringLiteral("link.db"))));
  ASSERT_TRUE(QFile::link(dir, otherFile(QStringLiteral("folder"))));
  ASSERT_EQ(
      ::link(QFile::encodeName(live).constData(), QFile::encodeName(otherFile(QStringLiteral("hard.db"))).constData()),
      0);
  const QStringList opened{live,
                           dir + QStringLiteral("/./testdb.db"),
                           dir + QStringLiteral("//testdb.db"),
                           otherFile(QStringLiteral("link.db")),
                           otherFile(QStringLiteral("hard.db")),
                           otherFile(QStringLiteral("folder/testdb.db")),
                           DataFolder::keyDb(),
                           live + QStringLiteral("-wal")};
  for (const char* direction : {"export", "import"}) {
    for (const QString& path : opened) {
      SCOPED_TRACE(path.toStdString() + " " + direction);
      dialogs_.clear();
      openTransfer(QLatin1String(direction));
      auto* w14 = WindowRegistry::find<frmmmpi14>();
      ASSERT_TRUE(w14);
      dialogs_.fileAnswers << path;
      click(w14->Command2);
      ASSERT_EQ(dialogs_.messages().size(), 1);
      EXPECT_TRUE(dialogs_.messages().first().startsWith(QStringLiteral("所选的文件是本程序正在使用的")))
          << dialogs_.messages().first().toStdString();
      EXPECT_TRUE(WindowRegistry::find<frmmmpi14>());
      EXPECT_FALSE(WindowRegistry::find<frmmmpi16>());
      w14->close();
      processEvents();
    }
  }
  // A new file under the name of a journal the engine would take for the records' own.
  dialogs_.clear();
  openTransfer(QStringLiteral("export"));
  dialogs_.fileAnswers << otherFile(QStringLiteral("folder/testdb.db-journal"));
  click(WindowRegistry::find<frmmmpi14>()->Command1);
  EXPECT_EQ(dialogs_.messages().size(), 1);
  EXPECT_FALSE(WindowRegistry::find<frmmmpi15>());
  EXPECT_FALSE(QFileInfo::exists(live + QStringLiteral("-journal")));
  // Nor does the core open them for a transfer, or the store open a file it holds a second time.
  QString error;
  Transfer::Side source, target;
  EXPECT_FALSE(Transfer::OpenForImport(
      {QStringLiteral("import"), QStringLiteral("open"), otherFile(QStringLiteral("hard.db")), QStringLiteral("user")},
      &source, &target, &error));
  EXPECT_FALSE(Db::open(otherFile(QStringLiteral("hard.db")), Db::Kind::Foreign, &error).isValid());
  EXPECT_FALSE(Db::open(live, Db::Kind::Foreign, &error).isValid());
  // The program's connection holds the file throughout: another program reads what it wrote.
  QProcess sqlite;
  sqlite.start(QStringLiteral("sqlite3"), {live, QStringLiteral("SELECT group_concat(\"姓名\") FROM user")});
  ASSERT_TRUE(sqlite.waitForFinished(30000));
  EXPECT_EQ(sqlite.readAllStandardOutput().trimmed(), QStringLiteral("甲").toUtf8());
  EXPECT_TRUE(QFileInfo::exists(live + QStringLiteral("-wal")));
  EXPECT_TRUE(records().isOpen());
}

// The transfer closes only the connection it opened: a file some other part of the program has open
// stays open when the window that chose it closes.
TEST_F(Transfers, ClosingTheWindowsLeavesConnectionsTheyDidNotOpen) {
  const QString file = otherFile(QStringLiteral("kept.db"));
  QSqlDatabase kept = Db::open(file, Db::Kind::Foreign, nullptr, false);
  exec(kept, Schema::userTableSql(QStringLiteral("archive")));
  addRecords(kept, QStringLiteral("archive"), {{QStringLiteral("乙"), QStringLiteral("女"), 4}});
  frmmmpi15* w = openChain(dialogs_, QStringLiteral("import"), file, false, QStringLiteral("archive"));
  ASSERT_TRUE(w);
  click(w->Command2);
  click(w->Command5);
  EXPECT_TRUE(kept.isOpen());
  EXPECT_TRUE(Db::isOpen(file));
  // A file the transfer opened itself is let go when its windows close, by the table window too.
  const QString mine = otherFile(QStringLiteral("mine.db"));
  exec(Db::open(mine, Db::Kind::Foreign, nullptr, false), Schema::userTableSql(QStringLiteral("t")));
  Db::close(mine);
  openTransfer(QStringLiteral("import"));
  dialogs_.fileAnswers << mine;
  click(WindowRegistry::find<frmmmpi14>()->Command2);
  ASSERT_TRUE(WindowRegistry::find<frmmmpi16>());
  EXPECT_TRUE(Db::isOpen(mine));
  click(WindowRegistry::find<frmmmpi16>()->Command2);
  EXPECT_FALSE(Db::isOpen(mine));
  w = openChain(dialogs_, QStringLiteral("import"), mine, false, QStringLiteral("t"));
  ASSERT_TRUE(w);
  click(w->Command5);
  EXPECT_FALSE(Db::isOpen(mine));
  EXPECT_TRUE(records().isOpen());
}

TEST_F(Transfers, FailureInTheMiddleOfDeleteAllKeepsWhatWasDeleted) {
  addRecords(records(), QStringLiteral("user"),
             {{QStringLiteral("一"), QStringLiteral("男"), 1},
              {QStringLiteral("二"), QStringLiteral("女"), 2},
              {QStringLiteral("三"), QStringLiteral("男"), 3}});
  const QString file = otherFile(QStringLiteral("guarded.db"));
  frmmmpi15* w = openChain(dialogs_, QStringLiteral("export"), file, true);
  ASSERT_TRUE(w);
  click(w->Command2);
  QSqlDatabase out = Db::open(file, Db::Kind::Foreign);
  exec(out, QStringLiteral("CREATE TRIGGER keep_two BEFORE DELETE ON \"User\" WHEN old.\"姓名\" = '二' "
                           "BEGIN SELECT RAISE(ABORT, 'kept'); END"));
  dialogs_.clear();
  dialogs_.confirmAnswers << true;
  click(w->Command4);
  EXPECT_EQ(dialogs_.messages(), QStringList{QStringLiteral("删除数据错误！")});
  EXPECT_EQ(column(out, QStringLiteral("SELECT \"姓名\" FROM \"User\" ORDER BY rowid")),
            (QStringList{QStringLiteral("二"), QStringLiteral("三")}));
  EXPECT_EQ(qobject_cast<TableModel*>(w->DBGrid2->model())->recordCount(), 3);  // not read again
}

TEST_F(Transfers, AnswersTravelWithTheirRecordsAndGoWhenARecordIsDeleted) {
  addRecords(records(), QStringLiteral("user"),
             {{QStringLiteral("甲"), QStringLiteral("男"), 3},
              {QStringLiteral("乙"), QStringLiteral("女"), 4},
              {QStringLiteral("丙"), QStringLiteral("女"), 5}});
  // 甲 and 丙 have answers; 乙 was stored without them.
  const QByteArray a(399, '1'), c = QByteArray(399, '2').replace(7, 1, "0");
  QString error;
  QSqlDatabase db = records();
  ASSERT_TRUE(StoredAnswers::save(db, 1, a, &error));
  ASSERT_TRUE(StoredAnswers::save(db, 3, c, &error));
  const QString file = otherFile(QStringLiteral("answers.db"));
  frmmmpi15* w = openChain(dialogs_, QStringLiteral("export"), file, true);
  ASSERT_TRUE(w);
  click(w->Command2);
  click(w->Command5);

  TestDataFolder fresh;
  // A record already there, so that the imported ones get other IDs than in the first installation.
  addRecords(records(), QStringLiteral("user"), {{QStringLiteral("丁"), QStringLiteral("男"), 6}});
  w = openChain(dialogs_, QStringLiteral("import"), file, false, QStringLiteral("User"));
  ASSERT_TRUE(w);
  click(w->Command2);
  EXPECT_TRUE(dialogs_.messages().isEmpty()) << dialogs_.messages().join(QLatin1Char('|')).toStdString();
  click(w->Command5);
  QSqlQuery q(records());
  ASSERT_TRUE(q.exec(QStringLiteral("SELECT \"ID\", \"姓名\" FROM \"user\" ORDER BY \"ID\"")));
  QHash<QString, qint64> ids;
  while (q.next()) ids.insert(q.value(1).toString(), q.value(0).toLongLong());
  ASSERT_EQ(ids.size(), 4);
  EXPECT_EQ(StoredAnswers::load(records(), ids[QStringLiteral("甲")]), a);
  EXPECT_TRUE(StoredAnswers::load(records(), ids[QStringLiteral("乙")]).isEmpty());
  EXPECT_EQ(StoredAnswers::load(records(), ids[QStringLiteral("丙")]), c);
  EXPECT_TRUE(StoredAnswers::load(records(), ids[QStringLiteral("丁")]).isEmpty());

  // Deleting 丙 takes its answers with it.
  const Transfer::Side side{DataFolder::recordsDb(), QStringLiteral("user"), records()};
  QSqlQuery r(records());
  ASSERT_TRUE(r.exec(QStringLiteral("SELECT rowid FROM \"user\" WHERE \"姓名\" = '丙'")) && r.next());
  EXPECT_TRUE(Transfer::DeleteRows(side, {r.value(0).toLongLong()}).ok);
  QSqlQuery left(records());
  ASSERT_TRUE(left.exec(QStringLiteral("SELECT count(*) FROM \"user_answers\"")) && left.next());
  EXPECT_EQ(left.value(0).toInt(), 1);
}

// Columns named like the engine's row number must not stand in for it: rows are addressed by the
// real row number or the table's INTEGER PRIMARY KEY, and a table where neither is sure is refused.
TEST_F(Transfers, RowsAreAddressedByTheirRealIdentityEvenWhenColumnsTakeItsNames) {
  const QString user = Schema::userTableSql(QStringLiteral("t"));
  auto withColumns = [](QString sql, const QString& extra) { return sql.insert(sql.lastIndexOf(u')'), extra); };
  const QString three = QStringLiteral(", rowid INTEGER, _rowid_ INTEGER, oid INTEGER");
  QString withoutKey = user;
  withoutKey.replace(QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"), QStringLiteral("INTEGER"));
  QString withoutRowid = user;
  withoutRowid.replace(QStringLiteral(" AUTOINCREMENT"), QString());
  struct Case {
    const char* what;
    QString create;
    bool addressable;
  } cases[] = {
      {"all three names taken, ID the integer key", withColumns(user, three), true},
      {"rowid taken only", withColumns(user, QStringLiteral(", ROWID INTEGER")), true},
      {"all three taken, no integer key", withColumns(withoutKey, three), false},
      {"all three taken, text key", withColumns(withoutKey, three + QStringLiteral(", code TEXT PRIMARY KEY")), false},
      {"without row numbers", withColumns(withoutRowid, QString()) + QStringLiteral(" WITHOUT ROWID"), false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString file = otherFile(QStringLiteral("ids%1.db").arg(++n));
    const auto release = qScopeGuard([&] { Db::close(file); });
    QSqlDatabase db = Db::open(file, Db::Kind::Foreign, nullptr, false);
    exec(db, c.create);
    QSqlQuery q(db);
    const bool three = c.create.contains(QStringLiteral("oid INTEGER"));
    ASSERT_TRUE(
        q.prepare(three ? QStringLiteral("INSERT INTO t (ID, \"姓名\", rowid, _rowid_, oid) VALUES (?, ?, 1, 1, 1)")
                        : QStringLiteral("INSERT INTO t (ID, \"姓名\") VALUES (?, ?)")));
    for (int i = 1; i <= 10; ++i) {
      q.addBindValue(i * 10);
      q.addBindValue(QStringLiteral("名%1").arg(i));
      ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    const Transfer::Side side{file, QStringLiteral("t"), db};
    QString error;
    const QList<qint64> ids = Transfer::rowids(side, &error);
    auto names = [&] { return column(db, QStringLiteral("SELECT \"姓名\" FROM t ORDER BY ID")); };
    if (c.addressable) {
      ASSERT_EQ(ids.size(), 10) << error.toStdString();
      const Transfer::Outcome out = Transfer::DeleteRows(side, {ids[3]});
      EXPECT_TRUE(out.ok) << out.error.toStdString();
      EXPECT_EQ(names().size(), 9);
      EXPECT_FALSE(names().contains(QStringLiteral("名4")));
    } else {
      EXPECT_TRUE(ids.isEmpty());
      EXPECT_EQ(error, Transfer::unaddressable(QStringLiteral("t")));
      EXPECT_FALSE(Transfer::DeleteRows(side, {1}).ok);
      EXPECT_FALSE(Transfer::CopyRows(side, side, {1}).ok);
      EXPECT_FALSE(Transfer::CopyAllRows(side, side).ok);
      EXPECT_EQ(names().size(), 10);
    }
  }

  // Through the window: one selected row of such a table is one row deleted; a refused table is named.
  const QString file = otherFile(QStringLiteral("ids1.db"));
  frmmmpi15* w = openChain(dialogs_, QStringLiteral("export"), file, false, QStringLiteral("t"));
  ASSERT_TRUE(w);
  selectRows(w->DBGrid2, {0});
  dialogs_.confirmAnswers << true;
  click(w->Command3);
  EXPECT_EQ(column(Db::open(file, Db::Kind::Foreign), QStringLiteral("SELECT count(*) FROM t")),
            QStringList{QStringLiteral("8")});
  click(w->Command5);
  Db::close(file);
  dialogs_.clear();
  openChain(dialogs_, QStringLiteral("export"), otherFile(QStringLiteral("ids3.db")), false, QStringLiteral("t"));
  processEvents();
  EXPECT_TRUE(dialogs_.messages().join(QString()).contains(Transfer::unaddressable(QStringLiteral("t"))))
      << dialogs_.messages().join(QLatin1Char('|')).toStdString();
}

// A foreign row whose texts hold a control character (a NUL lets any length past the column's check)
// is not imported; the message names the column. The grid refuses such an edit the same way.
TEST_F(Transfers, ControlCharactersInPersonalTextsAreRefusedOnImportAndInTheGrid) {
  const QString file = otherFile(QStringLiteral("nul.db"));
  {
    QSqlDatabase db = Db::open(file, Db::Kind::Foreign, nullptr, false);
    exec(db, Schema::userTableSql(QStringLiteral("archive")));
    addRecords(db, QStringLiteral("archive"), {{QStringLiteral("甲"), QStringLiteral("男"), 1}});
    // The file's own length check stops at the NUL too, so the row is in the foreign file.
    QSqlQuery q(db);
    ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO archive (\"姓名\", \"性别\") VALUES (?, '女')")));
    q.addBindValue(QString(QStringLiteral("a") + QChar(0) + QString(10000, QLatin1Char('x'))));
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
  }
  Db::close(file);

  frmmmpi15* w = openChain(dialogs_, QStringLiteral("import"), file, false, QStringLiteral("archive"));
  ASSERT_TRUE(w);
  dialogs_.clear();
  click(w->Command2);  // >>: the first row goes in, the second is refused
  ASSERT_EQ(dialogs_.messages().size(), 1);
  EXPECT_TRUE(dialogs_.messages()[0].startsWith(QStringLiteral("添加数据错误！\n“姓名”中有控制字符")))
      << dialogs_.messages()[0].toStdString();
  EXPECT_EQ(column(records(), QStringLiteral("SELECT \"姓名\" FROM \"user\"")), QStringList{QStringLiteral("甲")});

  dialogs_.clear();
  QAbstractItemModel* m = w->DBGrid2->model();
  ASSERT_TRUE(qobject_cast<TableModel*>(m)->reload());  // shows the row that went in
  EXPECT_FALSE(m->setData(m->index(0, 1), QStringLiteral("改\n名")));
  EXPECT_FALSE(m->setData(m->index(1, 1), QString(QStringLiteral("新") + QChar(0))));  // the new-row line
  processEvents();
  ASSERT_EQ(dialogs_.messages().size(), 2) << dialogs_.messages().join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(dialogs_.messages()[0].startsWith(QStringLiteral("修改数据错误！\n“姓名”中有控制字符")));
  EXPECT_TRUE(dialogs_.messages()[1].startsWith(QStringLiteral("添加数据错误！\n“姓名”中有控制字符")));
  EXPECT_EQ(column(records(), QStringLiteral("SELECT \"姓名\" FROM \"user\"")), QStringList{QStringLiteral("甲")});
}

// A new table's name is refused when the engine would store it under another spelling (and so
// never find it again); a name it keeps, a character outside the first plane included, is created.
TEST_F(Transfers, NewTableNamesTheEngineWouldChangeAreRefused) {
  const QString file = otherFile(QStringLiteral("names.db"));
  QSqlDatabase db = Db::open(file, Db::Kind::Foreign, nullptr, false);
  const QString refused[] = {QStringLiteral("a") + QChar(0xFFFF),        QStringLiteral("a") + QChar(0xFFFE),
                             QStringLiteral("a") + QChar(0xD800) + u'b', QStringLiteral("a") + QChar(0xDC00),
                             QStringLiteral("a") + QChar(0) + u'b',      QStringLiteral("a\tb")};
  for (const QString& name : refused) {
    QString error;
    EXPECT_FALSE(Transfer::CopyStructure(db, name, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("表名中有不能用于表名的字符"))) << error.toStdString();
  }
  EXPECT_TRUE(Db::tableNames(db).isEmpty());
  const QString emoji = QStringLiteral("档案") + QString::fromUcs4(U"\U0001F4C1");
  QString error;
  ASSERT_TRUE(Transfer::CopyStructure(db, emoji, &error)) << error.toStdString();
  EXPECT_EQ(Db::tableNames(db), QStringList{emoji});
}
