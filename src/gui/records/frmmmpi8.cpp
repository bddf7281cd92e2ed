// Record list: the stored records of the current RecordQuery, and the report of the selected one.
#include "gui/records/frmmmpi8.h"
#include "gui/kit/Controls.h"

#include "core/accounts/Operator.h"
#include "core/audit/Audit.h"
#include "core/records/RecordListModel.h"
#include "core/records/RecordSql.h"
#include "core/records/ResearchExport.h"
#include "core/records/StoredRecord.h"
#include "core/session/CurrentTest.h"
#include "gui/groups/Commands.h"
#include "gui/kit/Dialogs.h"
#include "gui/kit/Keys.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/records/frmmmpiCompare.h"
#include "gui/records/frmmmpiCorrect.h"
#include "gui/records/frmmmpiSubject.h"
#include "gui/report/Commands.h"
#include "gui/session/Commands.h"

#include <QAction>
#include <QDir>
#include <QHeaderView>
#include <QPushButton>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>

frmmmpi8::frmmmpi8() {
  setWindowTitle(QStringLiteral("明尼苏达多相人格测定报告查询"));
  resize(twips(8400), twips(5580));

  Command2 = makeButton(this, "Command2", QStringLiteral("报表打印"), twipsRect(2280, 4860, 1335, 420));
  Command1 = makeButton(this, "Command1", QStringLiteral("返 回"), twipsRect(4800, 4860, 1335, 420));
  Command3 = makeButton(this, "Command3", QStringLiteral("导出记录"), twipsRect(6480, 4860, 1335, 420));
  Command4 = makeButton(this, "Command4", QStringLiteral("团体分析…"), twipsRect(600, 4860, 1335, 420));
  Command5 = makeButton(this, "Command5", QStringLiteral("答卷录入"), twipsRect(3660, 4860, 1095, 420));
  model_ = new RecordListModel(this);
  DBGrid1 = new QTableView(this);
  DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  DBGrid1->setGeometry(twipsRect(120, 120, 8160, 4560));
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 6);
  DBGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  DBGrid1->setModel(model_);
  // Tab goes on to the buttons rather than from cell to cell.
  DBGrid1->setTabKeyNavigation(false);

  CaptureLayout(layout_, this);

  connect(Command2, &QPushButton::clicked, this, &frmmmpi8::ShowStoredRecord);
  // A row opens its report by Enter or a double-click, as by 报表打印.
  connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    DBGrid1->setCurrentIndex(index);
    ShowStoredRecord();
  });
  onEnter(this, [this] { ShowStoredRecord(); });
  onEscape(this, Command1);
  connect(Command3, &QPushButton::clicked, this, &frmmmpi8::exportRecords);
  connect(Command4, &QPushButton::clicked, this, [this] {
    // Every listed record, not only the rows shown so far.
    QString error;
    const qint64 count = model_->totalCount(&error);
    if (count < 0) {
      Dialogs::message(this, QStringLiteral("无法统计记录列表中的记录：%1").arg(error), {}, Dialogs::Icon::Warning);
      return;
    }
    const RecordSql::Selection& listed = model_->selection();
    openGroupAnalysis(listed.sql(), listed.binds, QStringLiteral("记录列表中的 %1 份记录").arg(count));
  });
  connect(Command5, &QPushButton::clicked, this, [this] {
    close();
    openPaperEntry();
  });
  connect(Command1, &QPushButton::clicked, this, [this] {
    WindowRegistry::bringMainToFront();
    close();
  });
  // The retest comparison of the selected record's subject; the row of buttons has no room left.
  ActionCompare = new QAction(QStringLiteral("重测比较…"), this);
  ActionCompare->setObjectName(QStringLiteral("ActionCompare"));
  ActionCompare->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
  ActionCompare->setShortcutContext(Qt::WindowShortcut);
  addAction(ActionCompare);
  DBGrid1->addAction(ActionCompare);
  DBGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
  connect(ActionCompare, &QAction::triggered, this, &frmmmpi8::compareTests);
  // What a subject may ask for, in the list's menu: each action enabled for a role with its right.
  const auto recordAction = [this](const QString& text, const char* name, Accounts::Right right) {
    auto* action = new QAction(text, this);
    action->setObjectName(QLatin1String(name));
    action->setEnabled(!Accounts::inUse() || Accounts::allows(Accounts::current().role, right));
    DBGrid1->addAction(action);
    return action;
  };
  ActionSubjectCopy =
      recordAction(QStringLiteral("受试者资料副本…"), "ActionSubjectCopy", Accounts::Right::ExportRecords);
  connect(ActionSubjectCopy, &QAction::triggered, this, [this] { openSubject(int(frmmmpiSubject::Purpose::Copy)); });
  ActionSubjectErase =
      recordAction(QStringLiteral("删除受试者…"), "ActionSubjectErase", Accounts::Right::DeleteRecords);
  connect(ActionSubjectErase, &QAction::triggered, this, [this] { openSubject(int(frmmmpiSubject::Purpose::Erase)); });
  ActionCorrect = recordAction(QStringLiteral("更正资料…"), "ActionCorrect", Accounts::Right::CorrectRecords);
  connect(ActionCorrect, &QAction::triggered, this, &frmmmpi8::correctRecord);
  // The keyboard starts on the list, then goes to the buttons from left to right.
  setTabOrder(DBGrid1, Command4);
  setTabOrder(Command4, Command2);
  setTabOrder(Command2, Command1);
  setTabOrder(Command1, Command3);
  DBGrid1->setFocus();
  CenterForm(this);

  QString error;
  RecordSql::Selection selection;
  if (!buildRecordQuery(RecordQuery(), &selection, &error) || !model_->setSelection(selection, &error)) {
    model_->clear();
    Command2->setEnabled(false);
    Command3->setEnabled(false);
    Command4->setEnabled(false);
    ActionCompare->setEnabled(false);
    // Said over the list, once it is shown and the query window has closed.
    QTimer::singleShot(0, this, [this] { Dialogs::message(this, QStringLiteral("查询条件错误！")); });
    return;
  }
  showRows(0);
}

void frmmmpi8::showRows(int row) {
  const bool any = model_->rowCount() > 0;
  for (QPushButton* b : {Command2, Command3, Command4}) b->setEnabled(any);
  ActionCompare->setEnabled(any);
  if (!any) return;
  while (row >= model_->rowCount() && model_->canFetchMore()) model_->fetchMore();
  DBGrid1->setCurrentIndex(model_->index(std::min(row, model_->rowCount() - 1), 0));
}

void frmmmpi8::reload() {
  const int row = DBGrid1->currentIndex().isValid() ? DBGrid1->currentIndex().row() : 0;
  QString error;
  if (!model_->setSelection(model_->selection(), &error)) {
    model_->clear();
    Dialogs::message(this, error);
  }
  showRows(row);
}

// Works in a fixed order: the row fills CurrentTest, the answers are added, the scores are
// recomputed, and only then does the report window open, since it reports CurrentTest as it
// stands. A failure in rescoring leaves the list open.
void frmmmpi8::ShowStoredRecord() {
  if (model_->rowCount() == 0) return;
  const int row = DBGrid1->currentIndex().isValid() ? DBGrid1->currentIndex().row() : 0;
  CurrentTestRecord& test = CurrentTest();
  StoredRecord::read(model_->record(row), test);
  StoredRecord::loadAnswers(model_->record(row).value(0), test);
  QString error;
  if (!StoredRecord::rescore(test, &error)) {
    Dialogs::message(this, error);
    return;
  }
  // The StoredRecord source makes openReportWindow keep record_id, which it needs for the audit
  // row and which the print preview checks later; NewResult would set it to 0.
  if (!openReportWindow(ReportOf::StoredRecord)) return;  // the list stays, with the record still in it
  close();
}

namespace {
// A window about one record, built by load() and shown in place of one of its kind already open;
// nothing is shown when load() refuses (it has said why).
template <typename Window, typename Load>
void openOnRecord(Load load) {
  if (Window* open = WindowRegistry::find<Window>()) open->close();
  auto* window = new Window();
  window->setAttribute(Qt::WA_DeleteOnClose);
  if (!load(window)) {
    window->deleteLater();
    return;
  }
  WindowRegistry::remember(std::type_index(typeid(Window)), window);
  window->show();
}
}  // namespace

qint64 frmmmpi8::currentId() const {
  const int row = DBGrid1->currentIndex().isValid() ? DBGrid1->currentIndex().row() : 0;
  return model_->record(row).value(0).toLongLong();
}

void frmmmpi8::compareTests() {
  if (model_->rowCount() == 0) return;
  // The window is built only for a subject with two tests or more.
  openOnRecord<frmmmpiCompare>([this, id = currentId()](frmmmpiCompare* w) { return w->load(id, this); });
}

void frmmmpi8::openSubject(int purpose) {
  if (model_->rowCount() == 0) return;
  openOnRecord<frmmmpiSubject>([this, id = currentId(), purpose](frmmmpiSubject* w) {
    connect(w, &frmmmpiSubject::erased, this, &frmmmpi8::reload);
    return w->load(id, frmmmpiSubject::Purpose(purpose), this);
  });
}

void frmmmpi8::correctRecord() {
  if (model_->rowCount() == 0) return;
  openOnRecord<frmmmpiCorrect>([this, id = currentId()](frmmmpiCorrect* w) {
    connect(w, &frmmmpiCorrect::corrected, this, &frmmmpi8::reload);
    return w->load(id, this);
  });
}

void frmmmpi8::exportRecords() {
  using ResearchExport::Format;
  const QList<Format>& formats = ResearchExport::formats();
  QStringList filters;
  for (const Format& f : formats) filters << f.filter;
  QString chosen = formats.first().filter;
  QString path = Dialogs::saveFile(this, QStringLiteral("导出记录"),
                                   QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                                   filters.join(QStringLiteral(";;")), &chosen);
  if (path.isEmpty()) return;
  // The name's own suffix decides the format; a name without one gets the chosen filter's.
  const Format* format = nullptr;
  for (const Format& f : formats)
    if (path.endsWith(f.suffix, Qt::CaseInsensitive)) format = &f;
  if (!format) {
    format = &formats.first();
    for (const Format& f : formats)
      if (f.filter == chosen) format = &f;
    path += format->suffix;
  }
  // The name and the address may stay behind; the record number still tells the records apart.
  const bool pseudonymise =
      Dialogs::confirm(this,
                       QStringLiteral("导出时去掉姓名和地址吗？\n"
                                      "选“是”，文件中没有姓名和地址两列，只用记录号区分各条记录（适合交给研究人员）；\n"
                                      "选“否”，照常导出全部各列。"),
                       QStringLiteral("导出记录"));
  int rows = 0;
  QString error;
  const RecordSql::Selection& listed = model_->selection();
  QList<qint64> ids;
  if (!RecordSql::ids(listed, &ids, &error) ||
      !Audit::record(
          Audit::Action::Export, ids,
          QStringLiteral("记录列表：%1 条记录导出到 %2%3")
              .arg(ids.size())
              .arg(QDir::toNativeSeparators(path), pseudonymise ? QStringLiteral("（不含姓名和地址）") : QString()),
          &error)) {
    Dialogs::message(this, Audit::refusal(QStringLiteral("没有导出"), error), {}, Dialogs::Icon::Warning);
    return;
  }
  if (!format->write(path, listed.sql(), listed.binds, &rows, &error, pseudonymise)) {
    Audit::record(Audit::Action::Export, ids, QStringLiteral("记录列表的导出未完成：%1").arg(error));
    Dialogs::message(this, QStringLiteral("导出失败：%1").arg(error), {}, Dialogs::Icon::Warning);
    return;
  }
  Dialogs::message(
      this,
      QStringLiteral("已导出 %1 条记录到 %2。%3")
          .arg(rows)
          .arg(QDir::toNativeSeparators(path), pseudonymise ? QStringLiteral("（不含姓名和地址）") : QString()),
      {}, Dialogs::Icon::Information);
}

// The constructor resizes the window before it captures the layout, but Qt holds that event back
// until the window is shown, so layout_ is filled by then.
void frmmmpi8::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ApplyLayout(layout_, this);
}
