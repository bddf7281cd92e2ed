// The audit trail through the real windows: one row for each audited action, the action refused when
// its row cannot be written, and the audit window's rights, filter, CSV and printout.
#include "core/accounts/Operator.h"
#include "core/audit/Audit.h"
#include "core/records/RecordListModel.h"
#include "core/session/CurrentTest.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/Server.h"
#include "gui/audit/frmmmpiAudit.h"
#include "gui/audit/frmmmpiAuditPrint.h"
#include "gui/datamgmt/Commands.h"
#include "gui/datamgmt/DataBackup.h"
#include "gui/datamgmt/DataSetCommands.h"
#include "gui/datamgmt/frmmmpi14.h"
#include "gui/datamgmt/frmmmpi15.h"
#include "gui/datamgmt/frmmmpi16.h"
#include "gui/datamgmt/frmmmpi18.h"
#include "gui/groups/frmmmpiGroup.h"
#include "gui/groups/frmmmpiGroupPrint.h"
#include "gui/kit/CurtPrinter.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/records/Commands.h"
#include "gui/records/frmmmpi8.h"
#include "gui/report/Commands.h"
#include "gui/report/frmmmpi5.h"
#include "gui/report/frmmmpi6.h"
#include "support/PdfProbe.h"
#include "support/PrinterStandIn.h"
#include "support/RecordFixture.h"
#include "support/ReportFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

namespace {
void click(QPushButton* b) {
  ASSERT_TRUE(b);
  QTest::mouseClick(b, Qt::LeftButton);
}

QList<Audit::Entry> trail() {
  QList<Audit::Entry> rows;
  QString error;
  EXPECT_TRUE(Audit::read({}, &rows, &error)) << error.toStdString();
  return rows;
}

// The cases below drive the windows through the fixture's helpers, so these are public.
class AuditedActions : public ::testing::Test {
 public:
  void SetUp() override {
    CurrentTest() = CurrentTestRecord{};
    for (const char* name : {"甲", "乙", "丙"})
      ids_ << addRecord({{QStringLiteral("姓名"), QString::fromUtf8(name)},
                         {QStringLiteral("性别"), QStringLiteral("男")},
                         {QStringLiteral("年龄"), 30},
                         {QStringLiteral("L"), 4}});
  }
  void TearDown() override {
    Accounts::setCurrent({});
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    processEvents();
  }
  QString out(const QString& name) const { return QDir(out_.path()).filePath(name); }

  // The record list on the second record, its report opened.
  frmmmpi6* openSecondReport() {
    openAllRecords();
    auto* list = WindowRegistry::find<frmmmpi8>();
    EXPECT_TRUE(list);
    if (!list) return nullptr;
    list->DBGrid1->setCurrentIndex(list->model()->index(1, 0));
    click(list->Command2);
    return WindowRegistry::find<frmmmpi6>();
  }
  frmmmpi5* openSecondPreview() {
    frmmmpi6* report = openSecondReport();
    EXPECT_TRUE(report);
    if (!report) return nullptr;
    click(report->Command2);
    return WindowRegistry::find<frmmmpi5>();
  }
  frmmmpi15* openTransferWindow(const QString& direction, const QString& file, bool create) {
    openTransfer(direction);
    auto* w14 = WindowRegistry::find<frmmmpi14>();
    EXPECT_TRUE(w14);
    if (!w14) return nullptr;
    dialogs_.fileAnswers << file;
    click(create ? w14->Command1 : w14->Command2);
    if (!create) {
      auto* w16 = WindowRegistry::find<frmmmpi16>();
      EXPECT_TRUE(w16);
      if (!w16) return nullptr;
      const auto found = w16->List1->findItems(QStringLiteral("user"), Qt::MatchExactly);
      EXPECT_EQ(found.size(), 1);
      if (found.isEmpty()) return nullptr;
      w16->List1->setCurrentItem(found.first());
      click(w16->Command1);
    }
    return WindowRegistry::find<frmmmpi15>();
  }
  QString copyOfArchive() {
    const QString path = out(QStringLiteral("other.db"));
    QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
    q.prepare(QStringLiteral("VACUUM INTO ?"));
    q.addBindValue(path);
    EXPECT_TRUE(q.exec());
    return path;
  }
  QString licensedFolder() {
    const QString dir = out(QStringLiteral("licensed"));
    QDir().mkpath(dir);
    for (const char* n : {"items.tsv", "key.tsv", "tfen.tsv", "chtfen.tsv", "data"})
      QFile::copy((DataFolder::shippedFile(QStringLiteral("data")) + QLatin1Char('/')) + QLatin1String(n),
                  QDir(dir).filePath(QLatin1String(n)));
    return dir;
  }
  DataBackup* backupComponent() {
    openBackup();
    auto* w = WindowRegistry::find<frmmmpi18>();
    EXPECT_TRUE(w);
    return w ? w->DataBackup1 : nullptr;
  }
  QString backUp() {
    DataBackup* b = backupComponent();
    if (!b) return {};
    dialogs_.fileAnswers << out_.path();
    click(b->backupButton);
    const QStringList made = QDir(out_.path()).entryList({QStringLiteral("MMPI备份-*")}, QDir::Dirs);
    return made.isEmpty() ? QString() : QDir(out_.path()).filePath(made.last());
  }

  TestDataFolder folder_;
  QTemporaryDir out_;
  ScriptedDialogs dialogs_;
  QList<qint64> ids_;
};

struct ActionCase {
  const char* what;
  std::function<void(AuditedActions&)> drive;
  Audit::Action action;
  std::function<QString(const QList<qint64>&)> records;  // the record IDs the row names
  const char* detail;                                    // a piece of its detail
};
}  // namespace

TEST_F(AuditedActions, EachActionLeavesItsRow) {
  const auto none = [](const QList<qint64>&) { return QString(); };
  const auto second = [](const QList<qint64>& ids) { return QString::number(ids[1]); };
  const auto all = [](const QList<qint64>& ids) { return Audit::idText(ids); };
  const ActionCase cases[] = {
      {"stored record's report shown", [](AuditedActions& t) { t.openSecondReport(); }, Audit::Action::ReportOpened,
       second, "乙的报告"},
      {"report written to PDF",
       [](AuditedActions& t) {
         frmmmpi5* preview = t.openSecondPreview();
         ASSERT_TRUE(preview);
         t.dialogs_.fileAnswers << t.out(QStringLiteral("乙.pdf"));
         clickAction(preview->CurtPrinter1, "pdfAction");
         EXPECT_TRUE(QFile::exists(t.out(QStringLiteral("乙.pdf"))));
       },
       Audit::Action::ReportPdf, second, "乙.pdf"},
      {"report printed",
       [](AuditedActions& t) {
         frmmmpi5* preview = t.openSecondPreview();
         ASSERT_TRUE(preview);
         PrinterStandIn printer(t.out(QStringLiteral("printed.pdf")));
         clickAction(preview->CurtPrinter1, "printAction");
         EXPECT_TRUE(QFile::exists(t.out(QStringLiteral("printed.pdf"))));
       },
       Audit::Action::ReportPrinted, second, "乙的报告送到打印机"},
      {"record list exported",
       [](AuditedActions& t) {
         openAllRecords();
         t.dialogs_.fileAnswers << t.out(QStringLiteral("list.csv"));
         click(WindowRegistry::find<frmmmpi8>()->Command3);
         EXPECT_TRUE(QFile::exists(t.out(QStringLiteral("list.csv"))));
       },
       Audit::Action::Export, all, "list.csv"},
      {"records copied out in the transfer window",
       [](AuditedActions& t) {
         frmmmpi15* w = t.openTransferWindow(QStringLiteral("export"), t.out(QStringLiteral("new.db")), true);
         ASSERT_TRUE(w);
         click(w->Command2);
       },
       Audit::Action::Export, all, "new.db"},
      {"records of the archive deleted in the transfer window",
       [](AuditedActions& t) {
         frmmmpi15* w = t.openTransferWindow(QStringLiteral("import"), t.copyOfArchive(), false);
         ASSERT_TRUE(w);
         w->DBGrid2->selectRow(1);
         t.dialogs_.confirmAnswers << true;
         click(w->Command3);
         QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
         EXPECT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM \"user\"")) && q.next());
         EXPECT_EQ(q.value(0).toInt(), 2);
       },
       Audit::Action::Delete, second, "中删除"},
      {"data set imported",
       [](AuditedActions& t) {
         t.dialogs_.fileAnswers << t.licensedFolder();
         t.dialogs_.confirmAnswers << true;
         openDataSetImport(nullptr);
       },
       Audit::Action::ImportDataSet, none, "licensed"},
      {"backup", [](AuditedActions& t) { EXPECT_FALSE(t.backUp().isEmpty()); }, Audit::Action::Backup, none,
       "备份到文件夹"},
      {"restore",
       [](AuditedActions& t) {
         const QString folder = t.backUp();
         ASSERT_FALSE(folder.isEmpty());
         t.dialogs_.fileAnswers << folder;
         t.dialogs_.confirmAnswers << true;
         click(t.backupComponent()->restoreButton);
       },
       Audit::Action::Restore, none, "从备份文件夹"},
      {"new result saved, then written to PDF as the record it became",
       [](AuditedActions& t) {
         fillCurrentTest();
         CurrentTest().record_id = t.ids_[0];  // left over from an earlier stored record
         openReportWindow(ReportOf::NewResult);
         frmmmpi6* report = WindowRegistry::find<frmmmpi6>();
         ASSERT_TRUE(report);
         report->Text1[0]->setText(QStringLiteral("戊"));
         click(report->Command1);
         click(report->Command2);
         frmmmpi5* preview = WindowRegistry::find<frmmmpi5>();
         ASSERT_TRUE(preview);
         t.dialogs_.fileAnswers << t.out(QStringLiteral("戊.pdf"));
         clickAction(preview->CurtPrinter1, "pdfAction");
       },
       Audit::Action::ReportPdf,
       [](const QList<qint64>&) {
         QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
         return q.exec(QStringLiteral("SELECT max(\"ID\") FROM \"user\"")) && q.next() ? q.value(0).toString()
                                                                                       : QString();
       },
       "戊.pdf"},
  };
  for (const ActionCase& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = int(trail().size());
    c.drive(*this);
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    processEvents();
    const QList<Audit::Entry> rows = trail();
    ASSERT_GT(rows.size(), before);
    const Audit::Entry& last = rows.last();
    EXPECT_EQ(last.actionText(), Audit::actionName(c.action));
    EXPECT_EQ(last.records, c.records(ids_));
    EXPECT_TRUE(last.detail.contains(QString::fromUtf8(c.detail))) << last.detail.toStdString();
    EXPECT_EQ(last.workstation, Server::workstation());
  }
}

TEST_F(AuditedActions, WhatCannotBeOnTheTrailIsNotDoneButAReportStillShows) {
  // The store takes no more rows of the trail, as on a full disk.
  QSqlQuery(Db::open(DataFolder::recordsDb(), Db::Kind::Ours))
      .exec(QStringLiteral("CREATE TRIGGER \"full\" BEFORE INSERT ON \"mmpi_audit\" BEGIN SELECT RAISE(ABORT, "
                           "'database or disk is full'); END"));
  struct Case {
    const char* what;
    std::function<void(AuditedActions&)> drive;
    const char* message;  // the beginning of the warning shown
    std::function<bool(AuditedActions&)> done;
  };
  const Case cases[] = {
      {"export",
       [](AuditedActions& t) {
         openAllRecords();
         t.dialogs_.fileAnswers << t.out(QStringLiteral("list.csv"));
         click(WindowRegistry::find<frmmmpi8>()->Command3);
       },
       "未能写入审计记录，没有导出。",
       [](AuditedActions& t) { return QFile::exists(t.out(QStringLiteral("list.csv"))); }},
      {"PDF",
       [](AuditedActions& t) {
         frmmmpi5* preview = t.openSecondPreview();
         ASSERT_TRUE(preview);
         t.dialogs_.fileAnswers << t.out(QStringLiteral("r.pdf"));
         clickAction(preview->CurtPrinter1, "pdfAction");
       },
       "未能写入审计记录，报告没有存为PDF文件。",
       [](AuditedActions& t) { return QFile::exists(t.out(QStringLiteral("r.pdf"))); }},
      {"deletion",
       [](AuditedActions& t) {
         frmmmpi15* w = t.openTransferWindow(QStringLiteral("import"), t.copyOfArchive(), false);
         ASSERT_TRUE(w);
         w->DBGrid2->selectRow(0);
         t.dialogs_.confirmAnswers << true;
         click(w->Command3);
       },
       "未能写入审计记录，没有删除。",
       [](AuditedActions&) {
         QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
         return q.exec(QStringLiteral("SELECT count(*) FROM \"user\"")) && q.next() && q.value(0).toInt() < 3;
       }},
      {"backup", [](AuditedActions& t) { t.backUp(); }, "未能写入审计记录，没有备份。",
       [](AuditedActions& t) {
         return !QDir(t.out_.path()).entryList({QStringLiteral("MMPI备份-*")}, QDir::Dirs).isEmpty();
       }},
      {"report shown", [](AuditedActions& t) { t.openSecondReport(); }, "查看这份报告未能写入审计记录",
       [](AuditedActions&) { return WindowRegistry::find<frmmmpi6>() != nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs_.clear();
    c.drive(*this);
    QString warning;
    for (const QString& m : dialogs_.messages())
      if (m.startsWith(QString::fromUtf8(c.message))) warning = m;
    EXPECT_FALSE(warning.isEmpty()) << dialogs_.messages().join(QLatin1Char('|')).toStdString();
    // The cause in Chinese; the engine's words stay in the log.
    EXPECT_TRUE(warning.contains(QStringLiteral("审计记录："))) << warning.toStdString();
    EXPECT_FALSE(warning.contains(QStringLiteral("database or disk is full"))) << warning.toStdString();
    EXPECT_EQ(c.done(*this), std::string(c.what) == "report shown");
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    processEvents();
  }
  EXPECT_TRUE(trail().isEmpty());
}

TEST_F(AuditedActions, AuditWindowIsTheAdministratorsAndFiltersPrintsAndExports) {
  for (Accounts::Role role : {Accounts::Role::Counsellor, Accounts::Role::Clerk}) {
    Accounts::setCurrent({QStringLiteral("小王"), role});
    dialogs_.clear();
    openAuditTrail(nullptr);
    EXPECT_FALSE(WindowRegistry::find<frmmmpiAudit>());
    EXPECT_EQ(dialogs_.messages(), QStringList{Accounts::refusal(role, Accounts::Right::ViewAudit)});
  }
  Accounts::setCurrent({QStringLiteral("李老师"), Accounts::Role::Counsellor});
  ASSERT_TRUE(Audit::record(Audit::Action::ReportOpened, {ids_[0]}, QStringLiteral("甲的报告")));
  ASSERT_TRUE(Audit::record(Audit::Action::Export, ids_, QStringLiteral("=SUM(A1)")));
  Accounts::setCurrent({});
  ASSERT_TRUE(Audit::record(Audit::Action::Backup, {}, QStringLiteral("备份到文件夹 某处")));

  openAuditTrail(nullptr);
  auto* w = WindowRegistry::find<frmmmpiAudit>();
  ASSERT_TRUE(w);
  // The two refusals above are on the trail too, under the operator refused.
  EXPECT_EQ(w->fg1->rowCount(), 5);
  for (int r = 0; r < 2; ++r) {
    EXPECT_EQ(w->fg1->item(r, 2)->text(), QStringLiteral("小王"));
    EXPECT_EQ(w->fg1->item(r, 4)->text(), QStringLiteral("操作被拒绝"));
  }
  EXPECT_TRUE(w->Label1->text().contains(QStringLiteral("（系统用户）")));
  EXPECT_TRUE(w->Label2->text().contains(QStringLiteral("触发器")));
  EXPECT_EQ(w->fg1->item(4, 2)->text(), Audit::systemUser() + QStringLiteral("（系统用户）"));
  w->Operator->setCurrentText(QStringLiteral("李老师"));
  w->Action->setCurrentText(QStringLiteral("导出"));
  click(w->Command1);
  ASSERT_EQ(w->fg1->rowCount(), 1);
  EXPECT_EQ(w->fg1->item(0, 5)->text(), Audit::idText(ids_));
  w->Action->setCurrentIndex(0);
  w->SinceOn->setChecked(true);
  w->Since->setDate(QDate::currentDate().addDays(1));
  click(w->Command1);
  EXPECT_EQ(w->fg1->rowCount(), 0);
  EXPECT_FALSE(w->Command3->isEnabled());
  w->SinceOn->setChecked(false);
  click(w->Command1);
  ASSERT_EQ(w->fg1->rowCount(), 2);

  // The CSV: the rows shown, formula-neutral, and its own export on the trail.
  dialogs_.fileAnswers << out(QStringLiteral("trail"));
  click(w->Command3);
  QFile csv(out(QStringLiteral("trail.csv")));
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  const QByteArray bytes = csv.readAll();
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
  const QString text = QString::fromUtf8(bytes);
  EXPECT_EQ(text.count(QStringLiteral("\r\n")), 3);
  EXPECT_TRUE(text.contains(QStringLiteral(",'=SUM(A1)\r\n"))) << text.toStdString();
  EXPECT_EQ(trail().last().detail, QStringLiteral("审计记录 2 条导出到 ") + QDir::toNativeSeparators(csv.fileName()));

  // The printout: the rows shown, in Chinese, as PDF through the preview's own toolbar.
  click(w->Command2);
  auto* preview = WindowRegistry::find<frmmmpiAuditPrint>();
  ASSERT_TRUE(preview);
  dialogs_.fileAnswers << out(QStringLiteral("trail.pdf"));
  clickAction(preview->CurtPrinter1, "pdfAction");
  const QString printed = pdfText(out(QStringLiteral("trail.pdf"))).simplified();
  for (const QString& piece : {QStringLiteral("审计记录"), QStringLiteral("操作员 李老师"), QStringLiteral("查看报告"),
                               QStringLiteral("甲的报告"), QStringLiteral("共 2 条")})
    EXPECT_TRUE(printed.contains(piece)) << piece.toStdString() << " in " << printed.toStdString();
  EXPECT_EQ(trail().last().detail,
            QStringLiteral("审计记录 2 条写到 ") + QDir::toNativeSeparators(out(QStringLiteral("trail.pdf"))));
}

TEST_F(AuditedActions, TheScreeningListNamesItsPeopleOnTheTrailAndTheirReportsOpenAsStoredRecords) {
  for (int k = 0; k < 14; ++k) setNorms(k, 10, 5, 10, 5);
  // Sc raw 20 gives T 70: flagged at the default threshold; the fixture's three are not.
  const qint64 flagged = addRecord({{QStringLiteral("姓名"), QStringLiteral("丁")},
                                    {QStringLiteral("性别"), QStringLiteral("男")},
                                    {QStringLiteral("测试日期"), QStringLiteral("2026-11-02")},
                                    {QStringLiteral("Sc"), 20}});
  openAllRecords();
  click(WindowRegistry::find<frmmmpi8>()->Command4);
  auto* group = WindowRegistry::find<frmmmpiGroup>();
  ASSERT_TRUE(group);
  ASSERT_EQ(group->screenGrid->rowCount(), 1);

  dialogs_.fileAnswers << out(QStringLiteral("screen.csv"));
  click(group->screenCsv);
  ASSERT_TRUE(QFile::exists(out(QStringLiteral("screen.csv"))));
  EXPECT_EQ(trail().last().actionText(), QStringLiteral("导出"));
  EXPECT_EQ(trail().last().records, QString::number(flagged));

  click(group->screenPrint);
  auto* preview = WindowRegistry::find<frmmmpiGroupPrint>();
  ASSERT_TRUE(preview);
  dialogs_.fileAnswers << out(QStringLiteral("screen.pdf"));
  clickAction(preview->CurtPrinter1, "pdfAction");
  ASSERT_TRUE(QFile::exists(out(QStringLiteral("screen.pdf"))));
  EXPECT_EQ(trail().last().actionText(), QStringLiteral("报告存为PDF"));
  EXPECT_EQ(trail().last().records, QString::number(flagged));
  preview->close();

  // The group report gives no one's data: it is printed without a row.
  const int rows = int(trail().size());
  click(group->reportPrint);
  preview = WindowRegistry::find<frmmmpiGroupPrint>();
  ASSERT_TRUE(preview);
  dialogs_.fileAnswers << out(QStringLiteral("group.pdf"));
  clickAction(preview->CurtPrinter1, "pdfAction");
  EXPECT_TRUE(QFile::exists(out(QStringLiteral("group.pdf"))));
  EXPECT_EQ(trail().size(), rows);
  preview->close();

  group->screenGrid->setCurrentCell(0, 0);
  emit group->screenGrid->activated(group->screenGrid->currentIndex());
  auto* report = WindowRegistry::find<frmmmpi6>();
  ASSERT_TRUE(report);
  EXPECT_FALSE(report->unsaved());
  EXPECT_EQ(trail().last().actionText(), QStringLiteral("查看报告"));
  EXPECT_EQ(trail().last().records, QString::number(flagged));
}
