// The query windows and the record list on real widgets: conditions, messages, the stored-record report.
#include "core/audit/Audit.h"
#include "core/report/ReportView.h"
#include "core/session/CurrentTest.h"
#include "core/store/Schema.h"
#include "gui/groups/frmmmpiGroup.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/records/Commands.h"
#include "gui/records/frmmmpi10.h"
#include "gui/records/frmmmpi11.h"
#include "gui/records/frmmmpi7.h"
#include "gui/records/frmmmpi8.h"
#include "gui/records/frmmmpi9.h"
#include "gui/report/frmmmpi6.h"
#include "support/RecordFixture.h"
#include "support/TestSupport.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlRecord>
#include <QTableView>
#include <QTest>
#include <functional>
#include "core/records/RecordListModel.h"

namespace {
class RecordListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // L and F norms: female mean 15, sd 5; male mean 0, sd 1 (so a wrong choice of columns shows).
    setNorms(0, 15, 5, 0, 1);
    setNorms(1, 15, 5, 0, 1);
    CurrentTest() = CurrentTestRecord{};
  }
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    processEvents();
  }

  QList<qlonglong> listedIds() {
    auto* list = WindowRegistry::find<frmmmpi8>();
    EXPECT_NE(list, nullptr);
    if (!list) return {};
    QList<qlonglong> out;
    for (int r = 0; r < list->model()->rowCount(); ++r) out << list->model()->record(r).value(0).toLongLong();
    return out;
  }

  TestDataFolder folder;
  ScriptedDialogs dialogs;
};

void addNumbered(int count) {
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  db.transaction();
  for (int i = 1; i <= count; ++i)
    addRecord({{QStringLiteral("姓名"), QStringLiteral("受试者%1").arg(i)},
               {QStringLiteral("性别"), i % 2 ? QStringLiteral("男") : QStringLiteral("女")},
               {QStringLiteral("年龄"), 18 + i % 50}});
  db.commit();
}
}  // namespace

TEST_F(RecordListTest, AllRecordsInStoredOrderFetchedAsShown) {
  addNumbered(600);
  openAllRecords();
  auto* list = WindowRegistry::find<frmmmpi8>();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->windowTitle(), QStringLiteral("明尼苏达多相人格测定报告查询"));
  EXPECT_TRUE(RecordQuery().column.isEmpty());
  RecordListModel* model = list->model();
  EXPECT_EQ(list->DBGrid1->model(), model);
  QStringList headers;
  for (int c = 0; c < model->columnCount(); ++c) headers << model->headerData(c, Qt::Horizontal).toString();
  EXPECT_EQ(headers, Schema::userColumnNames());
  // Rows come in batches as the grid needs them, not all at once.
  EXPECT_LT(model->rowCount(), 600);
  EXPECT_TRUE(model->canFetchMore());
  EXPECT_FALSE(model->flags(model->index(0, 1)) & Qt::ItemIsEditable);
  // The group of the list counts every listed record, not the rows read so far.
  QTest::mouseClick(list->Command4, Qt::LeftButton);
  processEvents();
  auto* group = WindowRegistry::find<frmmmpiGroup>();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->groupLabel->text(), QStringLiteral("团体：记录列表中的 600 份记录　共 600 份记录"));
  group->close();
  processEvents();
  QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  while (model->canFetchMore()) model->fetchMore();
  ASSERT_EQ(model->rowCount(), 600);
  for (int r = 0; r < 600; ++r) ASSERT_EQ(model->record(r).value(0).toInt(), r + 1);
  EXPECT_TRUE(list->Command2->isEnabled());
  EXPECT_EQ(list->DBGrid1->currentIndex().row(), 0);
  EXPECT_TRUE(dialogs.messages().isEmpty());

  // Open again while open: brought to the front, the earlier result kept.
  OpenRecordList({QStringLiteral("ID"), QStringLiteral("<"), QStringLiteral("1"), {}});
  EXPECT_EQ(WindowRegistry::find<frmmmpi8>(), list);
  EXPECT_EQ(model->rowCount(), 600);

  QTest::mouseClick(list->Command1, Qt::LeftButton);
  processEvents();
  EXPECT_EQ(WindowRegistry::find<frmmmpi8>(), nullptr);
}

TEST_F(RecordListTest, BadOrEmptyQueries) {
  addNumbered(3);
  OpenRecordList({QStringLiteral("ID"), QStringLiteral("="), QStringLiteral("a"), {}});
  auto* list = WindowRegistry::find<frmmmpi8>();
  ASSERT_NE(list, nullptr);
  processEvents();
  EXPECT_EQ(dialogs.messages(), QStringList{QStringLiteral("查询条件错误！")});
  EXPECT_EQ(list->model()->rowCount(), 0);
  EXPECT_FALSE(list->Command2->isEnabled());
  list->ShowStoredRecord();  // nothing to report, nothing happens
  EXPECT_EQ(dialogs.messages().size(), 1);
  list->close();
  processEvents();

  dialogs.clear();
  OpenRecordList({QStringLiteral("ID"), QStringLiteral("<"), QStringLiteral("1"), {}});
  list = WindowRegistry::find<frmmmpi8>();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(dialogs.messages().isEmpty());
  EXPECT_EQ(list->model()->rowCount(), 0);
  EXPECT_FALSE(list->Command2->isEnabled());
  EXPECT_TRUE(list->Command1->isEnabled());
}

TEST_F(RecordListTest, FemaleRecordReportedWithFemaleNorms) {
  addNumbered(2);
  const qlonglong id = addRecord({{QStringLiteral("姓名"), QStringLiteral("王芳")},
                                  {QStringLiteral("性别"), QStringLiteral("女")},
                                  {QStringLiteral("年龄"), 25.0},
                                  {QStringLiteral("文化"), QStringLiteral("本科")},
                                  {QStringLiteral("职业"), QStringLiteral("教师")},
                                  {QStringLiteral("民族"), QStringLiteral("汉")},
                                  {QStringLiteral("来源"), QStringLiteral("门诊")},
                                  {QStringLiteral("地址"), QStringLiteral("北京市海淀区")},
                                  {QStringLiteral("测试日期"), QStringLiteral("2003-09-05")},
                                  {QStringLiteral("L"), 10},
                                  {QStringLiteral("F"), 20},
                                  {QStringLiteral("mf-f"), 7}});
  CurrentTest().unanswered = 120;  // left over from another subject's test
  OpenRecordList({QStringLiteral("姓名"), QStringLiteral("="), QStringLiteral("王芳"), {}});
  auto* list = WindowRegistry::find<frmmmpi8>();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(listedIds(), QList<qlonglong>{id});
  QTest::mouseClick(list->Command2, Qt::LeftButton);
  processEvents();
  EXPECT_EQ(WindowRegistry::find<frmmmpi8>(), nullptr);

  const CurrentTestRecord& t = CurrentTest();
  EXPECT_EQ(t.name, QStringLiteral("王芳"));
  EXPECT_EQ(t.sex, QStringLiteral("女"));
  EXPECT_EQ(t.age, QStringLiteral("25"));
  EXPECT_EQ(t.education, QStringLiteral("本科"));
  EXPECT_EQ(t.occupation, QStringLiteral("教师"));
  EXPECT_EQ(t.nation, QStringLiteral("汉"));
  EXPECT_EQ(t.source, QStringLiteral("门诊"));
  EXPECT_EQ(t.address, QStringLiteral("北京市海淀区"));
  EXPECT_EQ(t.test_date, QStringLiteral("2003.09.05"));
  EXPECT_EQ(t.raw[0], 10);
  EXPECT_EQ(t.raw[1], 20);
  EXPECT_EQ(t.raw[8], 7);
  EXPECT_EQ(t.t_us[0], 40);
  EXPECT_EQ(t.t_us[1], 60);
  EXPECT_EQ(t.t_cn[0], 40);
  EXPECT_EQ(t.t_cn[1], 60);
  EXPECT_FLOAT_EQ(t.norm_cn[0].m_female, 15.0f);
  // The report judges a stored record with no unanswered items.
  EXPECT_EQ(t.unanswered, 0);
}

TEST_F(RecordListTest, RecordWithNullsAndNoKnownSexShowsZeros) {
  addRecord({{QStringLiteral("姓名"), QStringLiteral("空")}});
  addRecord({{QStringLiteral("姓名"), QStringLiteral("其他")},
             {QStringLiteral("性别"), QStringLiteral("未知")},
             {QStringLiteral("L"), 10}});
  CurrentTest().name = QStringLiteral("上一位");
  CurrentTest().t_us.fill(77);
  CurrentTest().t_cn.fill(66);
  CurrentTest().unanswered = 40;

  openAllRecords();
  auto* list = WindowRegistry::find<frmmmpi8>();
  ASSERT_NE(list, nullptr);
  list->ShowStoredRecord();
  processEvents();
  const CurrentTestRecord& t = CurrentTest();
  EXPECT_EQ(t.name, QStringLiteral("空"));
  for (const QString* s :
       {&t.sex, &t.age, &t.education, &t.occupation, &t.nation, &t.source, &t.address, &t.test_date}) {
    EXPECT_TRUE(s->isEmpty());
    EXPECT_FALSE(s->isNull());
  }
  EXPECT_EQ(t.raw, Scores{});
  EXPECT_EQ(t.t_us, Scores{});
  EXPECT_EQ(t.t_cn, Scores{});
  EXPECT_EQ(t.unanswered, 0);
  // The report judges it valid: the 40 unanswered items of the earlier test do not count against it.
  ASSERT_NE(WindowRegistry::find<frmmmpi6>(), nullptr);
  EXPECT_FALSE(ReportView().analysis.contains(QStringLiteral("无效"))) << ReportView().analysis.toStdString();

  // A sex that is neither 男 nor 女: zeros, not the T-scores the previous subject left behind.
  CurrentTest().t_us.fill(77);
  openAllRecords();
  list = WindowRegistry::find<frmmmpi8>();
  ASSERT_NE(list, nullptr);
  list->DBGrid1->setCurrentIndex(list->model()->index(1, 3));
  QTest::mouseClick(list->Command2, Qt::LeftButton);
  processEvents();
  EXPECT_EQ(CurrentTest().sex, QStringLiteral("未知"));
  EXPECT_EQ(CurrentTest().raw[0], 10);
  EXPECT_EQ(CurrentTest().t_us, Scores{});
  EXPECT_EQ(CurrentTest().t_cn, Scores{});
}

TEST_F(RecordListTest, SerialNumberWindowBetweenAndBack) {
  addNumbered(10);
  openQueryById();
  auto* w = WindowRegistry::find<frmmmpi7>();
  ASSERT_NE(w, nullptr);
  w->show();
  EXPECT_EQ(w->windowTitle(), QStringLiteral("明尼苏达多相人格测定报告查询（1）"));
  EXPECT_EQ(w->Label1->text(), QStringLiteral("按序号查询，请输入查询条件："));
  EXPECT_EQ(w->Label2->text(), QStringLiteral("序号"));
  EXPECT_EQ(w->Combo1->currentText(), QStringLiteral("="));
  EXPECT_EQ(w->Combo1->count(), 4);
  EXPECT_TRUE(w->Text2->isHidden());
  EXPECT_TRUE(w->Label3->isHidden());

  // Choosing "between" from the list (arrow keys choose as a click does) shows "and" and the second box.
  for (int i = 0; i < 3; ++i) QTest::keyClick(w->Combo1, Qt::Key_Down);
  EXPECT_EQ(w->Combo1->currentText(), QStringLiteral("between"));
  EXPECT_FALSE(w->Text2->isHidden());
  EXPECT_FALSE(w->Label3->isHidden());
  EXPECT_EQ(w->Label3->text(), QStringLiteral("and"));
  w->Text2->setText(QStringLiteral("9"));
  // Back to "=": the second box is hidden and emptied.
  for (int i = 0; i < 3; ++i) QTest::keyClick(w->Combo1, Qt::Key_Up);
  EXPECT_EQ(w->Combo1->currentText(), QStringLiteral("="));
  EXPECT_TRUE(w->Text2->isHidden());
  EXPECT_TRUE(w->Text2->text().isEmpty());
  EXPECT_TRUE(w->Label3->text().isEmpty());

  for (int i = 0; i < 3; ++i) QTest::keyClick(w->Combo1, Qt::Key_Down);
  QTest::keyClicks(w->Text1, QStringLiteral("3"));
  QTest::keyClicks(w->Text2, QStringLiteral("7"));
  QTest::mouseClick(w->Command1, Qt::LeftButton);
  processEvents();
  EXPECT_EQ(WindowRegistry::find<frmmmpi7>(), nullptr);
  EXPECT_EQ(RecordQuery().column, QStringLiteral("ID"));
  EXPECT_EQ(RecordQuery().op, QStringLiteral("between"));
  EXPECT_EQ(listedIds(), (QList<qlonglong>{3, 4, 5, 6, 7}));
  EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(RecordListTest, TypedBetweenIsNotChosen) {
  addNumbered(10);
  openQueryById();
  auto* w = WindowRegistry::find<frmmmpi7>();
  ASSERT_NE(w, nullptr);
  w->Combo1->lineEdit()->clear();
  QTest::keyClicks(w->Combo1->lineEdit(), QStringLiteral("between"));
  EXPECT_EQ(w->Combo1->currentText(), QStringLiteral("between"));
  EXPECT_TRUE(w->Text2->isHidden());
  QTest::keyClicks(w->Text1, QStringLiteral("3"));
  // The message comes over the record list, shown with its empty list, the query window gone.
  bool overTheList = false;
  dialogs.onCall = [&](const Dialogs::Recorder::Call&) {
    const frmmmpi8* list = WindowRegistry::find<frmmmpi8>();
    const frmmmpi7* query = WindowRegistry::find<frmmmpi7>();
    overTheList = list && list->isVisible() && !(query && query->isVisible());
  };
  QTest::mouseClick(w->Command1, Qt::LeftButton);
  processEvents();
  dialogs.onCall = nullptr;
  EXPECT_EQ(dialogs.messages(), QStringList{QStringLiteral("查询条件错误！")});
  EXPECT_TRUE(overTheList);
  EXPECT_TRUE(listedIds().isEmpty());
}

TEST_F(RecordListTest, NameSexAndAgeWindows) {
  addNumbered(6);
  const qlonglong quoted = addRecord({{QStringLiteral("姓名"), QStringLiteral("赵\"强\"")},
                                      {QStringLiteral("性别"), QString(QLatin1String(""))},
                                      {QStringLiteral("年龄"), 30}});

  openQueryByName();
  auto* byName = WindowRegistry::find<frmmmpi9>();
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(byName->windowTitle(), QStringLiteral("明尼苏达多相人格测定（MMPI）报告查询（2）"));
  byName->Text1->setText(QStringLiteral("赵\"强\""));
  QTest::mouseClick(byName->Command1, Qt::LeftButton);
  processEvents();
  EXPECT_EQ(WindowRegistry::find<frmmmpi9>(), nullptr);
  EXPECT_EQ(listedIds(), QList<qlonglong>{quoted});
  WindowRegistry::close<frmmmpi8>();
  processEvents();

  // 确 定 without a choice lists the records whose sex is the empty text.
  openQueryBySex();
  auto* bySex = WindowRegistry::find<frmmmpi10>();
  ASSERT_NE(bySex, nullptr);
  EXPECT_TRUE(bySex->Combo1->currentText().isEmpty());
  QTest::mouseClick(bySex->Command1, Qt::LeftButton);
  processEvents();
  EXPECT_EQ(listedIds(), QList<qlonglong>{quoted});
  WindowRegistry::close<frmmmpi8>();
  processEvents();

  openQueryBySex();
  bySex = WindowRegistry::find<frmmmpi10>();
  QTest::keyClick(bySex->Combo1, Qt::Key_Down);
  QTest::keyClick(bySex->Combo1, Qt::Key_Down);
  EXPECT_EQ(bySex->Combo1->currentText(), QStringLiteral("女"));
  QTest::mouseClick(bySex->Command1, Qt::LeftButton);
  processEvents();
  EXPECT_EQ(listedIds(), (QList<qlonglong>{2, 4, 6}));
  WindowRegistry::close<frmmmpi8>();
  processEvents();

  openQueryByAge();
  auto* byAge = WindowRegistry::find<frmmmpi11>();
  ASSERT_NE(byAge, nullptr);
  EXPECT_EQ(byAge->windowTitle(), QStringLiteral("明尼苏达多相人格测定按年龄段查询"));
  EXPECT_EQ(byAge->Label2->text(), QStringLiteral("年龄"));
  byAge->Combo1->setEditText(QStringLiteral(">"));
  byAge->Text1->setText(QStringLiteral("22"));
  QTest::mouseClick(byAge->Command1, Qt::LeftButton);
  processEvents();
  EXPECT_EQ(RecordQuery().column, QStringLiteral("年龄"));
  EXPECT_EQ(listedIds(), (QList<qlonglong>{5, 6, quoted}));

  openQueryByAge();
  byAge = WindowRegistry::find<frmmmpi11>();
  QTest::mouseClick(byAge->Command2, Qt::LeftButton);
  processEvents();
  EXPECT_EQ(WindowRegistry::find<frmmmpi11>(), nullptr);
  EXPECT_TRUE(dialogs.messages().isEmpty());
}

// Each query window searches on Enter from its value box and leaves on Esc.
TEST_F(RecordListTest, QueryWindowsTakeEnterAndEscape) {
  addNumbered(4);
  struct Case {
    std::function<void()> open;
    std::function<QueryWindow*()> find;
    std::function<QWidget*(QueryWindow*)> box;  // the value box, holding the typed value
    QString value;
    QList<qlonglong> listed;
  };
  const QList<Case> cases{
      {openQueryById,
       [] { return WindowRegistry::find<frmmmpi7>(); },
       [](QueryWindow* w) { return static_cast<frmmmpi7*>(w)->Text1; },
       QStringLiteral("3"),
       {3}},
      {openQueryByName,
       [] { return WindowRegistry::find<frmmmpi9>(); },
       [](QueryWindow* w) { return static_cast<frmmmpi9*>(w)->Text1; },
       QStringLiteral("受试者2"),
       {2}},
      {openQueryBySex,
       [] { return WindowRegistry::find<frmmmpi10>(); },
       [](QueryWindow* w) { return static_cast<frmmmpi10*>(w)->Combo1; },
       QStringLiteral("男"),
       {1, 3}},
      {openQueryByAge,
       [] { return WindowRegistry::find<frmmmpi11>(); },
       [](QueryWindow* w) { return static_cast<frmmmpi11*>(w)->Text1; },
       QStringLiteral("22"),
       {4}},
  };
  for (const Case& c : cases) {
    c.open();
    QueryWindow* w = c.find();
    ASSERT_NE(w, nullptr);
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QWidget* box = c.box(w);
    if (auto* combo = qobject_cast<QComboBox*>(box)) {
      combo->setEditText(c.value);
      box = combo->lineEdit();
    } else {
      static_cast<QLineEdit*>(box)->setText(c.value);
    }
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Return);
    processEvents();
    EXPECT_EQ(c.find(), nullptr) << c.value.toStdString();
    EXPECT_EQ(listedIds(), c.listed) << c.value.toStdString();
    WindowRegistry::close<frmmmpi8>();
    processEvents();

    c.open();
    w = c.find();
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QTest::keyClick(c.box(w), Qt::Key_Escape);
    processEvents();
    EXPECT_EQ(c.find(), nullptr);
    EXPECT_EQ(WindowRegistry::find<frmmmpi8>(), nullptr);
  }
  EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(RecordListTest, ExportsTheListedRecordsAsCsv) {
  addRecord({{QStringLiteral("姓名"), QStringLiteral("王芳")}, {QStringLiteral("性别"), QStringLiteral("女")}});
  addRecord({{QStringLiteral("姓名"), QStringLiteral("李强")}, {QStringLiteral("性别"), QStringLiteral("男")}});
  OpenRecordList({QStringLiteral("性别"), QStringLiteral("="), QStringLiteral("男"), {}});
  auto* list = WindowRegistry::find<frmmmpi8>();
  ASSERT_NE(list, nullptr);
  dialogs.clear();
  dialogs.fileAnswers = {folder.file(QStringLiteral("men"))};
  QTest::mouseClick(list->Command3, Qt::LeftButton);
  ASSERT_EQ(dialogs.messages().size(), 1);
  EXPECT_TRUE(dialogs.messages()[0].startsWith(QStringLiteral("已导出 1 条记录")))
      << dialogs.messages()[0].toStdString();
  QFile f(folder.file(QStringLiteral("men.csv")));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(f.readAll());
  EXPECT_TRUE(text.contains(QStringLiteral("李强")));
  EXPECT_FALSE(text.contains(QStringLiteral("王芳")));
  f.close();

  // Without the name and the address: the record is there by its number and its other columns.
  dialogs.clear();
  dialogs.fileAnswers = {folder.file(QStringLiteral("men-research.csv"))};
  dialogs.confirmAnswers = {true};
  QTest::mouseClick(list->Command3, Qt::LeftButton);
  ASSERT_EQ(dialogs.calls.size(), 3);
  EXPECT_EQ(dialogs.calls[1].kind, QStringLiteral("confirm"));
  EXPECT_TRUE(dialogs.calls[1].text.startsWith(QStringLiteral("导出时去掉姓名和地址吗？")));
  EXPECT_TRUE(dialogs.messages().value(0).endsWith(QStringLiteral("（不含姓名和地址）")));
  QFile research(folder.file(QStringLiteral("men-research.csv")));
  ASSERT_TRUE(research.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(research.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_FALSE(lines[0].contains(QStringLiteral("姓名")));
  EXPECT_FALSE(lines[0].contains(QStringLiteral("地址")));
  EXPECT_TRUE(lines[0].contains(QStringLiteral("性别")));
  EXPECT_FALSE(lines[1].contains(QStringLiteral("李强")));
  EXPECT_TRUE(lines[1].contains(QStringLiteral("男")));

  // Nothing listed, nothing to export.
  list->close();
  processEvents();
  OpenRecordList({QStringLiteral("姓名"), QStringLiteral("="), QStringLiteral("无此人"), {}});
  EXPECT_FALSE(WindowRegistry::find<frmmmpi8>()->Command3->isEnabled());
}

// An export whose file cannot be written says so, and the trail says it did not finish.
TEST_F(RecordListTest, AnExportThatFailsIsOnTheTrailAsNotFinished) {
  addRecord({{QStringLiteral("姓名"), QStringLiteral("李强")}, {QStringLiteral("性别"), QStringLiteral("男")}});
  OpenRecordList({QStringLiteral("性别"), QStringLiteral("="), QStringLiteral("男"), {}});
  auto* list = WindowRegistry::find<frmmmpi8>();
  ASSERT_NE(list, nullptr);
  dialogs.clear();
  dialogs.fileAnswers = {folder.file(QStringLiteral("没有这个文件夹/men.csv"))};
  QTest::mouseClick(list->Command3, Qt::LeftButton);
  ASSERT_FALSE(dialogs.messages().isEmpty());
  EXPECT_TRUE(dialogs.messages().last().startsWith(QStringLiteral("导出失败")))
      << dialogs.messages().last().toStdString();
  QList<Audit::Entry> rows;
  QString error;
  ASSERT_TRUE(Audit::read({}, &rows, &error)) << error.toStdString();
  ASSERT_GE(rows.size(), 2);
  EXPECT_TRUE(rows[rows.size() - 2].detail.contains(QStringLiteral("导出到")))
      << rows[rows.size() - 2].detail.toStdString();
  EXPECT_TRUE(rows.last().detail.startsWith(QStringLiteral("记录列表的导出未完成")))
      << rows.last().detail.toStdString();
}

TEST_F(RecordListTest, ExportOffersCsvXlsxAndSav) {
  addRecord({{QStringLiteral("姓名"), QStringLiteral("李强")}, {QStringLiteral("性别"), QStringLiteral("男")}});
  OpenRecordList({QStringLiteral("性别"), QStringLiteral("="), QStringLiteral("男"), {}});
  auto* list = WindowRegistry::find<frmmmpi8>();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Command3->text(), QStringLiteral("导出记录"));
  // The file name's suffix picks the format; each file starts as its format does.
  for (const auto& [name, magic] : {std::pair{"men.xlsx", QByteArray("PK")}, std::pair{"men.sav", QByteArray("$FL2")},
                                    std::pair{"men.CSV", QByteArray("\xEF\xBB\xBF")}}) {
    SCOPED_TRACE(name);
    dialogs.clear();
    dialogs.fileAnswers = {folder.file(QLatin1String(name))};
    QTest::mouseClick(list->Command3, Qt::LeftButton);
    ASSERT_EQ(dialogs.calls.size(), 3);  // the file, leaving out the name and address, the result
    const QString filters = dialogs.calls[0].title;
    for (const char* pattern : {"(*.csv)", "(*.xlsx)", "(*.sav)"})
      EXPECT_TRUE(filters.contains(QLatin1String(pattern)));
    EXPECT_TRUE(dialogs.messages().value(0).startsWith(QStringLiteral("已导出 1 条记录")))
        << dialogs.messages().value(0).toStdString();
    QFile f(folder.file(QLatin1String(name)));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith(magic));
  }
}

TEST_F(RecordListTest, KeyboardAndDoubleClickOpenARowsReportAndEscReturns) {
  addNumbered(3);
  auto open = [] {
    OpenRecordList({QStringLiteral("姓名"), QStringLiteral("="), QStringLiteral("受试者2"), {}});
    auto* list = WindowRegistry::find<frmmmpi8>();
    EXPECT_NE(list, nullptr);
    if (list) {
      QApplication::setActiveWindow(list);
      EXPECT_TRUE(QTest::qWaitForWindowActive(list));
    }
    return list;
  };
  auto reportOf = []() -> QString {
    frmmmpi6* report = WindowRegistry::find<frmmmpi6>();
    const QString name = report ? report->Text1[0]->text() : QString();
    if (report) report->close();
    processEvents();
    return name;
  };
  // Enter on the grid, and a double-click on a row, open that row's report and close the list.
  const struct {
    const char* way;
    std::function<void(frmmmpi8*)> act;
  } ways[] = {
      {"Enter",
       [](frmmmpi8* l) {
         l->DBGrid1->setFocus();
         QTest::keyClick(l->DBGrid1, Qt::Key_Return);
       }},
      {"double-click",
       [](frmmmpi8* l) {
         const QRect cell = l->DBGrid1->visualRect(l->model()->index(0, 0));
         QTest::mouseClick(l->DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
         QTest::mouseDClick(l->DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
       }},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.way);
    frmmmpi8* list = open();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), list->DBGrid1);  // the keyboard starts on the list
    w.act(list);
    processEvents();
    EXPECT_EQ(WindowRegistry::find<frmmmpi8>(), nullptr);
    EXPECT_EQ(reportOf(), QStringLiteral("受试者2"));
  }

  // Tab leaves the grid for the buttons; Esc is 返 回, as in the report window.
  frmmmpi8* list = open();
  ASSERT_NE(list, nullptr);
  list->DBGrid1->setFocus();
  QTest::keyClick(list->DBGrid1, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), list->Command4);  // the leftmost button
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  processEvents();
  EXPECT_EQ(WindowRegistry::find<frmmmpi8>(), nullptr);
  EXPECT_EQ(WindowRegistry::find<frmmmpi6>(), nullptr);
  EXPECT_TRUE(dialogs.messages().isEmpty());
}
