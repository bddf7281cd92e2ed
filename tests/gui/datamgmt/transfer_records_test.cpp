// The stored records as the transfer window's target, on both stores (the server's through
// TestServer): deletes take every row that refers to a record, in one transaction with their trail
// row; a cell corrected goes on the trail with its old and new value; each needs its right.
#include "core/accounts/Operator.h"
#include "core/archive/Archive.h"
#include "core/audit/Audit.h"
#include "core/records/StoredAnswers.h"
#include "core/records/StoredCorrections.h"
#include "core/session/PaperStore.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/Schema.h"
#include "core/store/Server.h"
#include "core/transfer/TableModel.h"
#include "gui/datamgmt/Commands.h"
#include "gui/datamgmt/frmmmpi14.h"
#include "gui/datamgmt/frmmmpi15.h"
#include "gui/datamgmt/frmmmpi16.h"
#include "gui/kit/WindowRegistry.h"
#include "sitting/SittingStore.h"
#include "support/SittingFixture.h"
#include "support/TestSupport.h"
#include "support/WindowDriving.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>

using Accounts::Right;
using Accounts::Role;

namespace {

PersonalTexts subject(const QString& name) {
  PersonalTexts t;
  t.name = name;
  t.sex = QStringLiteral("男");
  t.age = QStringLiteral("30");
  t.education = QStringLiteral("大学");
  t.occupation = QStringLiteral("教师");
  t.nation = QStringLiteral("汉");
  t.test_date = QStringLiteral("2024-03-01");
  t.source = QStringLiteral("本市");
  t.address = QStringLiteral("%1的住址").arg(name);
  return t;
}

// A record saved from a place of a group sitting (with its answers beside it, the place's own
// answers and the subject's data in the place), and a paper sheet with a settled difference saved as
// the same record: every kind of row that refers to a record.
struct Linked {
  qint64 record = 0, place = 0, sheet = 0;
};
Linked linkedRecord(qint64 sitting, int number, const QString& name) {
  Linked l;
  for (const Sitting::Place& p : Sitting::Store::places(sitting))
    if (p.number == number) l.place = p.id;
  QString error;
  EXPECT_TRUE(Sitting::Store::agree(l.place, Consent::agreeNow(Consent::Way::Subject), &error)) << error.toStdString();
  EXPECT_TRUE(Sitting::Store::enterData(l.place, subject(name), "device", &error)) << error.toStdString();
  const QByteArray answers = SittingFixture::pattern(number);
  for (int i = 0; i < 399; ++i) EXPECT_TRUE(Sitting::Store::answer(l.place, i + 1, answers[i], &error));
  l.record = Sitting::Store::finish(l.place, &error);
  EXPECT_GT(l.record, 0) << error.toStdString();
  l.sheet = PaperStore::begin(subject(name), QStringLiteral("录入员甲"), &error);
  EXPECT_GT(l.sheet, 0) << error.toStdString();
  QSqlQuery q(records());
  q.prepare(QStringLiteral("UPDATE \"mmpi_paper\" SET \"record\" = ? WHERE \"id\" = ?"));
  q.addBindValue(l.record);
  q.addBindValue(l.sheet);
  EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
  q.prepare(QStringLiteral("INSERT INTO \"mmpi_paper_difference\" VALUES (?, 7, '1', '2', '1')"));
  q.addBindValue(l.sheet);
  EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
  return l;
}

int count(const QString& table, const QString& where, qint64 id) {
  QSqlQuery q(records());
  q.prepare(QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(Db::quoteIdent(table), where));
  q.addBindValue(id);
  EXPECT_TRUE(q.exec() && q.next()) << q.lastError().text().toStdString();
  return q.value(0).toInt();
}

// Every row that refers to the record, table by table.
QList<int> dependents(const Linked& l) {
  return {count(QStringLiteral("user"), QStringLiteral("\"ID\" = ?"), l.record),
          count(Schema::kAnswersTable, QStringLiteral("\"ID\" = ?"), l.record),
          count(Schema::kPaperSheets, QStringLiteral("\"record\" = ?"), l.record),
          count(Schema::kPaperDifferences, QStringLiteral("\"sheet\" = ?"), l.sheet),
          count(QStringLiteral("mmpi_sitting_places"), QStringLiteral("\"record\" = ?"), l.record),
          count(QStringLiteral("mmpi_sitting_places"), QStringLiteral("\"id\" = ? AND \"name\" IS NOT NULL"), l.place),
          count(QStringLiteral("mmpi_sitting_answers"), QStringLiteral("\"place\" = ?"), l.place)};
}

QList<Audit::Entry> trail() {
  QList<Audit::Entry> rows;
  QString error;
  EXPECT_TRUE(Audit::read({}, &rows, &error)) << error.toStdString();
  return rows;
}

class StoredRecordsOn : public ::testing::TestWithParam<StoreKind> {
 protected:
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) w->close();
    processEvents();
  }
  // The import window from a file with one record of its own: the stored records are the target.
  frmmmpi15* openImport() {
    const QString file = QDir(other_.path()).filePath(QStringLiteral("other.db"));
    if (!QFileInfo::exists(file)) {
      {
        QSqlDatabase db = Db::open(file, Db::Kind::Foreign, nullptr, false);
        exec(db, Schema::userTableSql(QStringLiteral("archive")));
        exec(db, QStringLiteral("INSERT INTO archive (\"姓名\") VALUES ('外来')"));
      }
      Db::close(file);
    }
    openTransfer(QStringLiteral("import"));
    auto* w14 = WindowRegistry::find<frmmmpi14>();
    EXPECT_TRUE(w14);
    if (!w14) return nullptr;
    dialogs_.fileAnswers << file;
    click(w14->Command2);
    auto* w16 = WindowRegistry::find<frmmmpi16>();
    EXPECT_TRUE(w16);
    if (!w16) return nullptr;
    w16->List1->setCurrentItem(w16->List1->findItems(QStringLiteral("archive"), Qt::MatchExactly).value(0));
    click(w16->Command1);
    return WindowRegistry::find<frmmmpi15>();
  }

  TestStore store_{GetParam()};
  QTemporaryDir other_;
  ScriptedDialogs dialogs_;
};

}  // namespace

TEST_P(StoredRecordsOn, DeletingRecordsTakesEveryRowThatRefersToThemInOneTransaction) {
  const qint64 sitting = Sitting::Store::create(QStringLiteral("初一"), 3, QString(), QStringLiteral("王"));
  ASSERT_GT(sitting, 0);
  const Linked a = linkedRecord(sitting, 1, QStringLiteral("甲")), b = linkedRecord(sitting, 2, QStringLiteral("乙")),
               c = linkedRecord(sitting, 3, QStringLiteral("丙"));
  const QList<int> whole{1, 1, 1, 1, 1, 1, 399}, gone{0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(dependents(a), whole);

  frmmmpi15* w = openImport();
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->Command3->isEnabled());
  const int before = int(trail().size());
  selectRows(w->DBGrid2, {2, 0});
  dialogs_.confirmAnswers << true;
  click(w->Command3);
  EXPECT_EQ(dialogs_.messages(), QStringList{}) << dialogs_.messages().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(dependents(a), gone);
  EXPECT_EQ(dependents(c), gone);
  EXPECT_EQ(dependents(b), whole);
  // The places are still counted, finished, without the subject or the record.
  const QList<Sitting::Place> places = Sitting::Store::places(sitting);
  ASSERT_EQ(places.size(), 3);
  EXPECT_EQ(Sitting::stateText(places[0]), QStringLiteral("已完成（档案已删除）"));
  EXPECT_EQ(places[1].record, b.record);
  QList<Audit::Entry> rows = trail();
  ASSERT_EQ(rows.size(), before + 1);
  EXPECT_EQ(rows.last().actionKey, Audit::actionKey(Audit::Action::Delete));
  EXPECT_EQ(rows.last().records, Audit::idText({a.record, c.record}));
  EXPECT_TRUE(rows.last().detail.contains(QStringLiteral("连同答卷 2 份、纸质答卷录入 2 份、团体施测位置 2 个")))
      << rows.last().detail.toStdString();
  EXPECT_EQ(qobject_cast<TableModel*>(w->DBGrid2->model())->recordCount(), 1);

  // A store that refuses one of the rows keeps everything: the records, what refers to them, no trail row.
  exec(records(), GetParam() == StoreKind::Files
                      ? QStringLiteral("CREATE TRIGGER \"keep\" BEFORE DELETE ON \"mmpi_paper_difference\" "
                                       "BEGIN SELECT RAISE(ABORT, 'kept'); END")
                      : QStringLiteral("CREATE FUNCTION \"keep\"() RETURNS trigger LANGUAGE plpgsql AS "
                                       "$$BEGIN RAISE EXCEPTION 'kept'; END$$"));
  if (GetParam() == StoreKind::Server)
    exec(records(), QStringLiteral("CREATE TRIGGER \"keep\" BEFORE DELETE ON \"mmpi_paper_difference\" "
                                   "FOR EACH ROW EXECUTE FUNCTION \"keep\"()"));
  dialogs_.clear();
  dialogs_.confirmAnswers << true;
  click(w->Command4);
  EXPECT_EQ(dialogs_.messages().size(), 1);
  EXPECT_TRUE(dialogs_.messages().value(0).startsWith(QStringLiteral("删除数据错误！")));
  EXPECT_EQ(dependents(b), whole);
  EXPECT_EQ(trail().size(), before + 1);
  EXPECT_FALSE(Db::inTransaction(records()));

  // The core function alone: numbers that are no record are named, the rest deleted.
  exec(records(), GetParam() == StoreKind::Files
                      ? QStringLiteral("DROP TRIGGER \"keep\"")
                      : QStringLiteral("DROP TRIGGER \"keep\" ON \"mmpi_paper_difference\""));
  Archive::Deleted deleted;
  QString error;
  ASSERT_TRUE(Archive::deleteRecords({a.record, b.record}, QStringLiteral("测试"), &deleted, &error))
      << error.toStdString();
  EXPECT_EQ(deleted.records, QList<qint64>{b.record});
  EXPECT_EQ(deleted.missing, QList<qint64>{a.record});
  EXPECT_EQ(deleted.answers, 1);
  EXPECT_EQ(dependents(b), gone);
}

TEST_P(StoredRecordsOn, CorrectingACellNeedsTheRightAndGoesOnTheTrailWithBothValues) {
  const qint64 sitting = Sitting::Store::create(QStringLiteral("初一"), 1, QString(), QStringLiteral("王"));
  const Linked a = linkedRecord(sitting, 1, QStringLiteral("甲"));
  frmmmpi15* w = openImport();
  ASSERT_TRUE(w);
  auto* m = qobject_cast<TableModel*>(w->DBGrid2->model());
  ASSERT_TRUE(m);
  const int address = int(Schema::userColumnNames().indexOf(QStringLiteral("地址")));
  const int age = int(Schema::userColumnNames().indexOf(QStringLiteral("年龄")));
  // The record's number is never edited: its answers and links hang on it.
  EXPECT_FALSE(m->flags(m->index(0, 0)) & Qt::ItemIsEditable);
  EXPECT_FALSE(m->setData(m->index(0, 0), QStringLiteral("99")));
  EXPECT_TRUE(m->setData(m->index(0, address), QStringLiteral("新住址")));
  EXPECT_TRUE(m->setData(m->index(0, age), QStringLiteral("31")));
  EXPECT_TRUE(m->setData(m->index(0, age), QStringLiteral("31")));  // no change, no trail row
  processEvents();
  EXPECT_EQ(column(records(), QStringLiteral("SELECT \"地址\" FROM \"user\"")), QStringList{QStringLiteral("新住址")});
  EXPECT_EQ(column(records(), QStringLiteral("SELECT \"年龄\" FROM \"user\"")).value(0).toDouble(), 31);
  QList<Audit::Entry> rows = trail();
  ASSERT_GE(rows.size(), 2);
  EXPECT_EQ(rows[rows.size() - 2].actionKey, Audit::actionKey(Audit::Action::Correct));
  EXPECT_EQ(rows[rows.size() - 2].records, QString::number(a.record));
  // The trail names the particulars changed; their values are kept with the record.
  EXPECT_EQ(rows[rows.size() - 2].detail, QStringLiteral("更正资料：地址（原值、新值和原因随记录保存）"));
  EXPECT_EQ(rows.last().detail, QStringLiteral("更正资料：年龄（原值、新值和原因随记录保存）"));
  QList<StoredCorrections::Entry> kept;
  QString why;
  ASSERT_TRUE(StoredCorrections::load(records(), a.record, &kept, &why)) << why.toStdString();
  ASSERT_EQ(kept.size(), 2);
  EXPECT_EQ(kept[0].changes, (QList<StoredCorrections::Change>{
                                 {QStringLiteral("地址"), QStringLiteral("甲的住址"), QStringLiteral("新住址")}}));
  EXPECT_EQ(kept[0].who, rows[rows.size() - 2].who());
  EXPECT_EQ(kept[1].changes.value(0).from, QStringLiteral("30"));
  const int corrections = int(rows.size());
  w->close();
  processEvents();

  // A clerk at the same window (signed in while it was open): the commands refuse themselves.
  w = openImport();
  ASSERT_TRUE(w);
  m = qobject_cast<TableModel*>(w->DBGrid2->model());
  {
    SignedIn clerk(Role::Clerk);
    dialogs_.clear();
    EXPECT_FALSE(m->flags(m->index(0, address)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m->setData(m->index(0, address), QStringLiteral("再改")));
    processEvents();
    selectRows(w->DBGrid2, {0});
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(w->DBGrid2, &del);
    click(w->Command4);
    click(w->Command2);
    processEvents();
    EXPECT_EQ(dialogs_.messages(),
              (QStringList{QStringLiteral("修改数据错误！\n") + Accounts::refusal(Role::Clerk, Right::CorrectRecords),
                           Accounts::refusal(Role::Clerk, Right::DeleteRecords),
                           Accounts::refusal(Role::Clerk, Right::DeleteRecords),
                           Accounts::refusal(Role::Clerk, Right::ImportRecords)}))
        << dialogs_.messages().join(QLatin1Char('|')).toStdString();
  }
  EXPECT_EQ(column(records(), QStringLiteral("SELECT count(*) FROM \"user\"")), QStringList{QStringLiteral("1")});
  // Nothing changed; each command refused (the two deletes, the import) is on the trail as a refusal.
  const QList<Audit::Entry> after = trail();
  ASSERT_EQ(after.size(), corrections + 3);
  for (qsizetype i = corrections; i < after.size(); ++i)
    EXPECT_EQ(after[i].actionKey, Audit::actionKey(Audit::Action::Refused)) << after[i].detail.toStdString();
}

INSTANTIATE_TEST_SUITE_P(BothStores, StoredRecordsOn, ::testing::Values(StoreKind::Files, StoreKind::Server),
                         storeKindName);

// A counsellor reaches the stored records as a target only through the server in use: the commands
// that need the delete or import right are greyed, and refuse themselves; a cell may be corrected.
TEST(StoredRecordsOnTheServer, ACounsellorSeesDeletingGreyedAndMayCorrect) {
  TestStore store(StoreKind::Server);
  ScriptedDialogs dialogs;
  exec(records(), QStringLiteral("INSERT INTO \"user\" (\"姓名\") VALUES ('甲')"));
  SignedIn counsellor(Role::Counsellor);
  openTransfer(QStringLiteral("export"));
  auto* w14 = WindowRegistry::find<frmmmpi14>();
  ASSERT_TRUE(w14);
  dialogs.inputAnswers << store.url();
  click(w14->Command3);
  auto* w16 = WindowRegistry::find<frmmmpi16>();
  ASSERT_TRUE(w16);
  w16->List1->setCurrentItem(w16->List1->findItems(QStringLiteral("user"), Qt::MatchExactly).value(0));
  click(w16->Command1);
  frmmmpi15* w = WindowRegistry::find<frmmmpi15>();
  ASSERT_TRUE(w);
  for (QPushButton* b : {w->Command1, w->Command2, w->Command3, w->Command4}) EXPECT_FALSE(b->isEnabled());
  EXPECT_TRUE(w->Command5->isEnabled());
  dialogs.clear();
  selectRows(w->DBGrid2, {0});
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(w->DBGrid2, &del);
  EXPECT_EQ(dialogs.messages(), QStringList{Accounts::refusal(Role::Counsellor, Right::DeleteRecords)});
  auto* m = qobject_cast<TableModel*>(w->DBGrid2->model());
  const int name = int(Schema::userColumnNames().indexOf(QStringLiteral("姓名")));
  EXPECT_TRUE(m->flags(m->index(0, name)) & Qt::ItemIsEditable);
  EXPECT_FALSE(m->flags(m->index(1, name)) & Qt::ItemIsEditable);  // the new-row line: a new record
  EXPECT_TRUE(m->setData(m->index(0, name), QStringLiteral("甲乙")));
  EXPECT_EQ(column(records(), QStringLiteral("SELECT \"姓名\" FROM \"user\"")), QStringList{QStringLiteral("甲乙")});
  const QList<Audit::Entry> rows = trail();
  ASSERT_FALSE(rows.isEmpty());
  EXPECT_EQ(rows.last().detail, QStringLiteral("更正资料：姓名（原值、新值和原因随记录保存）"));
  EXPECT_EQ(rows.last().operatorName, QStringLiteral("测试员"));
  w->close();
  processEvents();
}
