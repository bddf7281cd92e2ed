// Export and import with the records on the server (TestServer): a file to the server's records, the
// server's records to a new file, and the server's records to another table of the server, through
// the real windows.
#include "core/records/StoredAnswers.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/Schema.h"
#include "core/store/Server.h"
#include "core/transfer/TableModel.h"
#include "core/transfer/Transfer.h"
#include "core/transfer/TransferState.h"
#include "gui/datamgmt/Commands.h"
#include "gui/datamgmt/frmmmpi14.h"
#include "gui/datamgmt/frmmmpi15.h"
#include "gui/datamgmt/frmmmpi16.h"
#include "gui/kit/WindowRegistry.h"
#include "support/TestSupport.h"
#include "support/WindowDriving.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>

namespace {

// Appends records (name, sex, L) to a table with the columns of `user`.
void addRecords(QSqlDatabase db, const QString& table, const QList<std::tuple<QString, QString, int>>& records) {
  QSqlQuery q(db);
  ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO %1 (\"姓名\", \"性别\", \"年龄\", \"文化\", \"职业\", \"民族\", "
                                       "\"来源\", \"地址\", \"测试日期\", \"L\", \"Si\") VALUES "
                                       "(?, ?, 35.5, '大学', '教师', '汉', '本市', '', '2024-03-01', ?, 7)")
                            .arg(Db::quoteIdent(table))))
      << q.lastError().text().toStdString();
  for (const auto& [name, sex, l] : records) {
    q.addBindValue(name);
    q.addBindValue(sex);
    q.addBindValue(l);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
  }
}

// The rows of a table with the columns of `user` as texts, in ID order: what a copy must carry.
QStringList rows(QSqlDatabase db, const QString& table) {
  return column(db,
                QStringLiteral("SELECT \"ID\" || ':' || \"姓名\" || \"性别\" || \"年龄\" || \"测试日期\" || \"L\" || "
                               "coalesce(\"K\" || '', '-') || \"Si\" FROM %1 ORDER BY \"ID\"")
                    .arg(Db::quoteIdent(table)));
}

class ServerTransfers : public ::testing::Test {
 protected:
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) w->close();
    processEvents();
  }
  QString otherFile(const QString& name) const { return QDir(other_.path()).filePath(name); }
  // The window of tables for the file, or for the server when file is a URL, with this table chosen.
  frmmmpi15* openChain(const QString& direction, const QString& other, const QString& table) {
    openTransfer(direction);
    auto* w14 = WindowRegistry::find<frmmmpi14>();
    EXPECT_TRUE(w14);
    if (!w14) return nullptr;
    if (Server::isUrl(other)) {
      dialogs_.inputAnswers << other;
      click(w14->Command3);
    } else {
      dialogs_.fileAnswers << other;
      click(w14->Command2);
    }
    auto* w16 = WindowRegistry::find<frmmmpi16>();
    EXPECT_TRUE(w16);
    if (!w16) return nullptr;
    const auto found = w16->List1->findItems(table, Qt::MatchExactly);
    EXPECT_EQ(found.size(), 1) << table.toStdString();
    if (found.isEmpty()) return nullptr;
    w16->List1->setCurrentItem(found.first());
    click(w16->Command1);
    return WindowRegistry::find<frmmmpi15>();
  }

  TestStore store_{StoreKind::Server};
  QTemporaryDir other_;
  ScriptedDialogs dialogs_;
};

const QByteArray kAnswers = QByteArray(399, '1').replace(3, 2, "20");

}  // namespace

TEST_F(ServerTransfers, AFileImportsIntoTheServerWhichNumbersTheRecordsAndKeepsTheirAnswers) {
  addRecords(records(), QStringLiteral("user"), {{QStringLiteral("原有"), QStringLiteral("男"), 9}});
  const QString file = otherFile(QStringLiteral("seat.db"));
  {
    QSqlDatabase db = Db::open(file, Db::Kind::Foreign, nullptr, false);
    exec(db, Schema::userTableSql(QStringLiteral("archive")));
    exec(db, QStringLiteral("INSERT INTO archive (\"ID\") VALUES (40)"));
    exec(db, QStringLiteral("DELETE FROM archive"));  // its IDs now start at 41
    addRecords(db, QStringLiteral("archive"),
               {{QStringLiteral("甲"), QStringLiteral("男"), 3},
                {QStringLiteral("乙"), QStringLiteral("女"), 4},
                {QStringLiteral("丙"), QStringLiteral("男"), 5}});
    QString error;
    ASSERT_TRUE(StoredAnswers::save(db, 42, kAnswers, &error, QStringLiteral("archive"))) << error.toStdString();
  }
  Db::close(file);
  frmmmpi15* w = openChain(QStringLiteral("import"), file, QStringLiteral("archive"));
  ASSERT_TRUE(w);
  EXPECT_EQ(w->Label2->text(), file + QStringLiteral("|archive"));
  const QString server = QStringLiteral("数据库服务器 ") + Server::parse(store_.url())->display();
  EXPECT_EQ(w->Label3->text(), server + QStringLiteral("|user"));

  selectRows(w->DBGrid1, {2});
  click(w->Command1);
  click(w->Command2);
  EXPECT_TRUE(dialogs_.messages().isEmpty()) << dialogs_.messages().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(rows(records(), QStringLiteral("user")),
            (QStringList{QStringLiteral("1:原有男35.52024-03-019-7"), QStringLiteral("2:丙男35.52024-03-015-7"),
                         QStringLiteral("3:甲男35.52024-03-013-7"), QStringLiteral("4:乙女35.52024-03-014-7"),
                         QStringLiteral("5:丙男35.52024-03-015-7")}));
  // 乙's answers went with it, under the server's number.
  EXPECT_EQ(StoredAnswers::load(records(), 4), kAnswers);
  EXPECT_TRUE(StoredAnswers::load(records(), 3).isEmpty());
  auto* target = qobject_cast<TableModel*>(w->DBGrid2->model());
  ASSERT_EQ(target->recordCount(), 5);
  EXPECT_EQ(target->index(1, 1).data().toString(), QStringLiteral("丙"));

  // "<" deletes the selected rows of the server's table by their key, answers with them.
  selectRows(w->DBGrid2, {3, 0});
  dialogs_.confirmAnswers << true;
  click(w->Command3);
  EXPECT_EQ(column(records(), QStringLiteral("SELECT \"ID\" FROM \"user\" ORDER BY \"ID\"")),
            (QStringList{QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("5")}));
  EXPECT_TRUE(StoredAnswers::load(records(), 4).isEmpty());
  EXPECT_EQ(target->recordCount(), 3);

  // A row the server refuses costs that row only: the rows before it stay, the rest are not copied.
  exec(records(), QStringLiteral("ALTER TABLE \"user\" ADD CONSTRAINT \"no_yi\" CHECK (\"姓名\" <> '乙')"));
  click(w->Command2);
  EXPECT_EQ(dialogs_.messages().value(0), QStringLiteral("添加数据错误！"));
  EXPECT_EQ(column(records(), QStringLiteral("SELECT \"姓名\" FROM \"user\" ORDER BY \"ID\"")),
            (QStringList{QStringLiteral("丙"), QStringLiteral("甲"), QStringLiteral("丙"), QStringLiteral("甲")}));
  EXPECT_FALSE(Db::inTransaction(records()));
  click(w->Command5);
  EXPECT_TRUE(records().isOpen());  // the program's own connection stays
}

TEST_F(ServerTransfers, TheServersRecordsExportToANewFileAndToAnotherTableOfTheServer) {
  addRecords(records(), QStringLiteral("user"),
             {{QStringLiteral("甲"), QStringLiteral("男"), 3},
              {QStringLiteral("乙"), QStringLiteral("女"), 4},
              {QStringLiteral("丙"), QStringLiteral("男"), 5}});
  exec(records(), QStringLiteral("DELETE FROM \"user\" WHERE \"姓名\" = '甲'"));  // IDs now 2 and 3
  QString error;
  QSqlDatabase db = records();
  ASSERT_TRUE(StoredAnswers::save(db, 3, kAnswers, &error)) << error.toStdString();
  // The server moves a row: the grid still shows the records in ID order.
  exec(records(), QStringLiteral("UPDATE \"user\" SET \"K\" = 1 WHERE \"ID\" = 2"));

  // To a new file: the file numbers the rows itself.
  const QString file = otherFile(QStringLiteral("out.db"));
  openTransfer(QStringLiteral("export"));
  dialogs_.fileAnswers << file;
  click(WindowRegistry::find<frmmmpi14>()->Command1);
  frmmmpi15* w = WindowRegistry::find<frmmmpi15>();
  ASSERT_TRUE(w);
  ASSERT_EQ(w->DBGrid1->model()->rowCount(), 2);
  EXPECT_EQ(w->DBGrid1->model()->index(0, 1).data().toString(), QStringLiteral("乙"));
  selectRows(w->DBGrid1, {1, 0});  // copied in the order selected
  click(w->Command1);
  EXPECT_TRUE(dialogs_.messages().isEmpty()) << dialogs_.messages().join(QLatin1Char('|')).toStdString();
  QSqlDatabase out = Db::open(file, Db::Kind::Foreign);
  EXPECT_EQ(rows(out, QStringLiteral("User")),
            (QStringList{QStringLiteral("1:丙男35.52024-03-015-7"), QStringLiteral("2:乙女35.52024-03-01417")}));
  EXPECT_EQ(StoredAnswers::load(out, 1, QStringLiteral("User")), kAnswers);
  EXPECT_TRUE(StoredAnswers::load(out, 2, QStringLiteral("User")).isEmpty());
  out = QSqlDatabase();
  click(w->Command5);

  // To a table made on the server in the table window: its tables are listed like a file's.
  exec(records(), QStringLiteral("CREATE TABLE \"杂项\" (\"x\" text)"));
  exec(records(), Schema::answersTableSql());
  dialogs_.clear();
  openTransfer(QStringLiteral("export"));
  auto* w14 = WindowRegistry::find<frmmmpi14>();
  ASSERT_TRUE(w14);
  // Offered the server in use; an address that is no server's, or none, leaves the window as it is.
  dialogs_.inputAnswers << QStringLiteral("mysql://counsel@db/mmpi") << std::nullopt << store_.url();
  click(w14->Command3);
  click(w14->Command3);
  EXPECT_EQ(dialogs_.calls.value(0).kind, QStringLiteral("input"));
  EXPECT_EQ(dialogs_.messages().size(), 1);
  EXPECT_TRUE(WindowRegistry::find<frmmmpi14>());
  EXPECT_FALSE(WindowRegistry::find<frmmmpi16>());
  dialogs_.clear();
  click(w14->Command3);
  auto* w16 = WindowRegistry::find<frmmmpi16>();
  ASSERT_TRUE(w16);
  EXPECT_FALSE(w16->windowTitle().contains(QStringLiteral("postgresql://"))) << w16->windowTitle().toStdString();
  dialogs_.inputAnswers << QStringLiteral("归档") << QString(64, QLatin1Char('a'));
  click(w16->Command3);
  click(w16->Command3);  // longer than the server keeps a name
  EXPECT_EQ(dialogs_.messages(), QStringList{QStringLiteral("创建新表错误！")});
  const auto made = w16->List1->findItems(QStringLiteral("归档"), Qt::MatchExactly);
  ASSERT_EQ(made.size(), 1);
  // Of the server in use only the records and the tables made on it are offered, never the program's
  // own (the accounts, the answers, the items, the trail).
  QStringList listed;
  for (int i = 0; i < w16->List1->count(); ++i) listed << w16->List1->item(i)->text();
  EXPECT_EQ(listed, (QStringList{QStringLiteral("user"), QStringLiteral("杂项"), QStringLiteral("归档")}));
  // A table of the server that is not of the records' structure is refused as in a file.
  const auto items = w16->List1->findItems(QStringLiteral("杂项"), Qt::MatchExactly);
  ASSERT_EQ(items.size(), 1);
  w16->List1->setCurrentItem(items.first());
  click(w16->Command1);
  EXPECT_EQ(dialogs_.messages().value(1), QStringLiteral("结构不符！"));
  w16->List1->setCurrentItem(made.first());
  click(w16->Command1);
  w = WindowRegistry::find<frmmmpi15>();
  ASSERT_TRUE(w);
  dialogs_.clear();
  click(w->Command2);
  click(w->Command2);  // twice: two copies, each numbered by the server
  EXPECT_TRUE(dialogs_.messages().isEmpty()) << dialogs_.messages().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(rows(records(), QStringLiteral("归档")),
            (QStringList{QStringLiteral("1:乙女35.52024-03-01417"), QStringLiteral("2:丙男35.52024-03-015-7"),
                         QStringLiteral("3:乙女35.52024-03-01417"), QStringLiteral("4:丙男35.52024-03-015-7")}));
  EXPECT_EQ(StoredAnswers::load(records(), 4, QStringLiteral("归档")), kAnswers);

  // The target grid writes to the server's table: an edit by key, a new row with the key it got.
  QAbstractItemModel* m = w->DBGrid2->model();
  EXPECT_TRUE(m->setData(m->index(0, 1), QStringLiteral("改名")));
  EXPECT_TRUE(m->setData(m->index(4, 1), QStringLiteral("新来的")));  // the new-row line
  EXPECT_FALSE(m->setData(m->index(1, 10), QStringLiteral("40000")));
  processEvents();
  EXPECT_EQ(dialogs_.messages(), QStringList{QStringLiteral("修改数据错误！")});
  EXPECT_EQ(m->rowCount(), 6);
  EXPECT_EQ(column(records(), QStringLiteral("SELECT \"ID\" || \"姓名\" FROM \"归档\" ORDER BY \"ID\"")),
            (QStringList{QStringLiteral("1改名"), QStringLiteral("2丙"), QStringLiteral("3乙"), QStringLiteral("4丙"),
                         QStringLiteral("5新来的")}));
  dialogs_.clear();
  selectRows(w->DBGrid2, {4, 1});
  dialogs_.confirmAnswers << true;
  click(w->Command3);
  EXPECT_EQ(column(records(), QStringLiteral("SELECT \"ID\" FROM \"归档\" ORDER BY \"ID\"")),
            (QStringList{QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("4")}));
  click(w->Command5);
  EXPECT_TRUE(records().isOpen());
}

// Rows come from the server a page at a time: more rows than a page, asked for in an order of their
// own, arrive whole and in that order, each with its answers.
TEST_F(ServerTransfers, ManyRowsFromTheServerCopyInTheOrderAsked) {
  exec(records(),
       QStringLiteral("INSERT INTO \"user\" (\"姓名\", \"性别\", \"L\") SELECT '第' || i || '位', "
                      "CASE WHEN i % 2 = 0 THEN '女' ELSE '男' END, i % 30 FROM generate_series(1, 1203) i"));
  exec(records(), Schema::answersTableSql());
  exec(records(), QStringLiteral("INSERT INTO user_answers SELECT \"ID\", repeat('1', 398) || (\"ID\" % 3)::text "
                                 "FROM \"user\" WHERE \"ID\" % 100 = 1"));
  TransferStateRecord state{
      QStringLiteral("export"), QStringLiteral("create"), otherFile(QStringLiteral("many.db")), {}};
  Transfer::Side source, target;
  QString error;
  ASSERT_TRUE(Transfer::OpenForExport(state, &source, &target, &error)) << error.toStdString();
  QList<qint64> ids = Transfer::rowids(source, &error);
  ASSERT_EQ(ids.size(), 1203) << error.toStdString();
  std::reverse(ids.begin(), ids.end());
  const Transfer::Outcome out = Transfer::CopyRows(source, target, ids);
  ASSERT_TRUE(out.ok) << out.error.toStdString();
  EXPECT_EQ(out.done, 1203);
  const QStringList names =
      column(target.db, QStringLiteral("SELECT \"姓名\" || \"性别\" || \"L\" FROM \"User\" ORDER BY \"ID\""));
  ASSERT_EQ(names.size(), 1203);
  EXPECT_EQ(names.first(), QStringLiteral("第1203位男3"));
  EXPECT_EQ(names[499], QStringLiteral("第704位女14"));  // the last row of the first page
  EXPECT_EQ(names[500], QStringLiteral("第703位男13"));  // and the first of the second
  EXPECT_EQ(names.last(), QStringLiteral("第1位男1"));
  // Source IDs 1, 101, ..., 1201 kept answers: in the file they are rows 1203, 1103, ..., 3.
  EXPECT_EQ(column(target.db, QStringLiteral("SELECT count(*) FROM user_answers")), QStringList{QStringLiteral("13")});
  EXPECT_EQ(StoredAnswers::load(target.db, 1103, QStringLiteral("User")), QByteArray(398, '1') + '2');
  EXPECT_EQ(StoredAnswers::load(target.db, 3, QStringLiteral("User")), QByteArray(398, '1') + '1');
  source = {};
  target = {};
  Db::close(state.other_db_path);
}
