// The audit window.
#include "gui/audit/frmmmpiAudit.h"

#include "core/audit/AuditPrint.h"
#include "core/base/Clock.h"
#include "gui/audit/frmmmpiAuditPrint.h"
#include "gui/kit/Controls.h"
#include "gui/kit/Dialogs.h"
#include "gui/kit/Keys.h"
#include "gui/kit/Layout.h"
#include "gui/kit/RightGuard.h"
#include "gui/kit/WindowRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>

frmmmpiAudit::frmmmpiAudit() {
  setObjectName(QStringLiteral("frmmmpiAudit"));
  setWindowTitle(QStringLiteral("审计记录"));
  resize(980, 620);
  auto* grid = new QGridLayout(this);
  auto* filters = new QHBoxLayout;
  const QDate today = Clock::today();
  SinceOn = new QCheckBox(QStringLiteral("从"), this);
  SinceOn->setObjectName(QStringLiteral("SinceOn"));
  Since = new QDateEdit(today.addDays(-30), this);
  Since->setObjectName(QStringLiteral("Since"));
  UntilOn = new QCheckBox(QStringLiteral("到"), this);
  UntilOn->setObjectName(QStringLiteral("UntilOn"));
  Until = new QDateEdit(today, this);
  Until->setObjectName(QStringLiteral("Until"));
  for (QDateEdit* d : {Since, Until}) {
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setCalendarPopup(true);
  }
  SinceOn->setChecked(true);
  Operator = new QComboBox(this);
  Operator->setObjectName(QStringLiteral("Operator"));
  Action = new QComboBox(this);
  Action->setObjectName(QStringLiteral("Action"));
  Action->addItem(QStringLiteral("（全部）"));
  for (Audit::Action a : Audit::actions()) Action->addItem(Audit::actionName(a), int(a));
  filters->addWidget(SinceOn);
  filters->addWidget(Since);
  filters->addWidget(UntilOn);
  filters->addWidget(Until);
  filters->addSpacing(12);
  filters->addWidget(new QLabel(QStringLiteral("操作员"), this));
  filters->addWidget(Operator, 1);
  filters->addWidget(new QLabel(QStringLiteral("操作"), this));
  filters->addWidget(Action, 1);
  Command1 = makeButton(this, "Command1", QStringLiteral("查 询"));
  filters->addWidget(Command1);
  grid->addLayout(filters, 0, 0);

  fg1 = new QTableWidget(this);
  fg1->setObjectName(QStringLiteral("fg1"));
  fg1->setColumnCount(int(Audit::headings().size()));
  fg1->setHorizontalHeaderLabels(Audit::headings());
  fg1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  fg1->setSelectionBehavior(QAbstractItemView::SelectRows);
  fg1->verticalHeader()->setVisible(false);
  fg1->horizontalHeader()->setStretchLastSection(true);
  fg1->setWordWrap(false);
  grid->addWidget(fg1, 1, 0);

  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setWordWrap(true);
  grid->addWidget(Label1, 2, 0);
  Label2 = new QLabel(Audit::protection(), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setWordWrap(true);
  grid->addWidget(Label2, 3, 0);

  auto* buttons = new QHBoxLayout;
  Command2 = makeButton(this, "Command2", QStringLiteral("打 印"));
  Command3 = makeButton(this, "Command3", QStringLiteral("导出CSV"));
  Command4 = makeButton(this, "Command4", QStringLiteral("返 回"));
  buttons->addStretch(1);
  for (QPushButton* b : {Command2, Command3, Command4}) buttons->addWidget(b);
  grid->addLayout(buttons, 4, 0);

  connect(Command1, &QPushButton::clicked, this, &frmmmpiAudit::query);
  connect(Command2, &QPushButton::clicked, this, &frmmmpiAudit::print);
  connect(Command3, &QPushButton::clicked, this, &frmmmpiAudit::exportCsv);
  connect(Command4, &QPushButton::clicked, this, [this] {
    WindowRegistry::bringMainToFront();
    close();
  });
  onEnter(this, [this] { query(); });
  onEscape(this, Command4);

  Operator->addItem(QStringLiteral("（全部）"));
  QString error;
  Operator->addItems(Audit::operatorNames(&error));
  CenterForm(this);
  query();
}

Audit::Filter frmmmpiAudit::filter() const {
  Audit::Filter f;
  if (SinceOn->isChecked()) f.since = Since->date();
  if (UntilOn->isChecked()) f.until = Until->date();
  if (Operator->currentIndex() > 0) f.operatorName = Operator->currentText();
  if (Action->currentIndex() > 0) f.action = static_cast<Audit::Action>(Action->currentData().toInt());
  return f;
}

void frmmmpiAudit::query() {
  const Audit::Filter f = filter();
  QString error;
  if (f.since.isValid() && f.until.isValid() && f.since > f.until) {
    Dialogs::message(this, QStringLiteral("起始日期晚于结束日期。"), {}, Dialogs::Icon::Warning);
    return;
  }
  if (!Audit::read(f, &rows_, &error)) {
    Dialogs::message(this, error, {}, Dialogs::Icon::Warning);
    rows_.clear();
  }
  fg1->setRowCount(int(rows_.size()));
  bool system = false;
  for (int r = 0; r < rows_.size(); ++r) {
    const QStringList cells = Audit::cells(rows_[r]);
    system = system || !rows_[r].byAccount;
    for (int c = 0; c < cells.size(); ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      if (cells[c].size() > 40) item->setToolTip(cells[c]);
      fg1->setItem(r, c, item);
    }
  }
  fg1->resizeColumnsToContents();
  for (int c = 0; c < fg1->columnCount() - 1; ++c) fg1->setColumnWidth(c, std::min(fg1->columnWidth(c), 220));
  QString text = QStringLiteral("%1：共 %2 条。").arg(Audit::describe(f)).arg(rows_.size());
  if (system) text += QStringLiteral("标有“（系统用户）”的行写于未启用操作员账户时，记下的是操作系统的用户名。");
  Label1->setText(text);
  Command2->setEnabled(!rows_.isEmpty());
  Command3->setEnabled(!rows_.isEmpty());
}

void frmmmpiAudit::print() {
  if (rows_.isEmpty()) return;
  frmmmpiAuditPrint* preview = WindowRegistry::open<frmmmpiAuditPrint>();
  preview->takeRows(Audit::describe(filter()), rows_);
  preview->setWindowState(Qt::WindowMaximized);
}

void frmmmpiAudit::exportCsv() {
  if (rows_.isEmpty()) return;
  QString path = Dialogs::saveFile(this, QStringLiteral("导出审计记录"),
                                   QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                       .filePath(QStringLiteral("审计记录.csv")),
                                   QStringLiteral("CSV 文件 (*.csv)"));
  if (path.isEmpty()) return;
  if (!path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) path += QStringLiteral(".csv");
  QString error;
  // The trail names subjects in its details: its own export is on it too.
  if (!Audit::record(Audit::Action::Export, {},
                     QStringLiteral("审计记录 %1 条导出到 %2").arg(rows_.size()).arg(QDir::toNativeSeparators(path)),
                     &error)) {
    Dialogs::message(this, Audit::refusal(QStringLiteral("没有导出"), error), {}, Dialogs::Icon::Warning);
    return;
  }
  if (!Audit::writeCsv(path, rows_, &error)) {
    Audit::record(Audit::Action::Export, {}, QStringLiteral("审计记录的导出未完成：%1").arg(error));
    Dialogs::message(this, QStringLiteral("导出失败：%1").arg(error), {}, Dialogs::Icon::Warning);
    return;
  }
  Dialogs::message(this,
                   QStringLiteral("已导出 %1 条审计记录到 %2。").arg(rows_.size()).arg(QDir::toNativeSeparators(path)),
                   {}, Dialogs::Icon::Information);
}

void openAuditTrail(QWidget* parent) {
  if (!mayDo(Accounts::Right::ViewAudit, parent)) return;
  WindowRegistry::open<frmmmpiAudit>();
}
