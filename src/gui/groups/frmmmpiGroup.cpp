// Group analysis window: a group of stored records, its screening list, its group report and the
// local norms computed from it.
#include "gui/groups/frmmmpiGroup.h"
#include "gui/kit/Controls.h"
#include "gui/kit/RightGuard.h"

#include "core/audit/Audit.h"
#include "core/base/FactorOrder.h"
#include "core/base/Settings.h"
#include "core/groups/GroupPrint.h"
#include "core/groups/GroupSummary.h"
#include "core/print/PrintWriter.h"
#include "core/records/StoredRecord.h"
#include "core/scoring/Scoring.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "gui/groups/Commands.h"
#include "gui/groups/frmmmpiGroupPrint.h"
#include "gui/kit/CurtPrinter.h"
#include "gui/kit/Dialogs.h"
#include "gui/kit/Keys.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/report/Commands.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
QTableWidget* makeGrid(QWidget* parent, const char* name) {
  auto* g = new QTableWidget(parent);
  g->setObjectName(QLatin1String(name));
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->setSelectionBehavior(QAbstractItemView::SelectRows);
  g->setSelectionMode(QAbstractItemView::SingleSelection);
  g->setTabKeyNavigation(false);  // Tab moves on to the buttons
  g->verticalHeader()->hide();
  return g;
}

void fill(QTableWidget* grid, const QStringList& headings, const QList<QStringList>& rows) {
  grid->clear();
  grid->setColumnCount(int(headings.size()));
  grid->setHorizontalHeaderLabels(headings);
  grid->setRowCount(int(rows.size()));
  for (int r = 0; r < rows.size(); ++r)
    for (int c = 0; c < rows[r].size(); ++c) grid->setItem(r, c, new QTableWidgetItem(rows[r][c]));
  grid->resizeColumnsToContents();
}

QString fixed(double v) { return QString::number(v, 'f', 2); }

// The serial numbers of the screening list's people.
QList<qint64> idsOf(const std::vector<Groups::ScreenEntry>& entries) {
  QList<qint64> ids;
  for (const Groups::ScreenEntry& e : entries) ids << e.member->id;
  return ids;
}

// Prints into the group print window (opened, or brought up with the new content). A printout that
// names people (the screening list: ids) goes to the printer or into a PDF only with its row on the
// audit trail; the group report gives no one's data.
void preview(const QString& title, frmmmpiGroupPrint::Content content, const QList<qint64>& ids = {}) {
  frmmmpiGroupPrint* w = WindowRegistry::open<frmmmpiGroupPrint>();
  CurtPrinter::OutputGuard guard;
  if (!ids.isEmpty())
    guard = [ids, title](CurtPrinter::Output output, const QString& path, QString* refusal) {
      const bool pdf = output == CurtPrinter::Output::Pdf;
      QString why;
      if (Audit::record(
              pdf ? Audit::Action::ReportPdf : Audit::Action::ReportPrinted, ids,
              pdf ? QStringLiteral("%1（%2 人）写到 %3").arg(title).arg(ids.size()).arg(QDir::toNativeSeparators(path))
                  : QStringLiteral("%1（%2 人）送到打印机 %3").arg(title).arg(ids.size()).arg(path),
              &why))
        return true;
      *refusal = Audit::refusal(pdf ? QStringLiteral("没有存为PDF文件") : QStringLiteral("没有打印"), why);
      return false;
    };
  w->CurtPrinter1->setOutputGuard(std::move(guard));
  w->setContent(title, std::move(content));
}

}  // namespace

frmmmpiGroup::frmmmpiGroup() {
  setObjectName(QStringLiteral("frmmmpiGroup"));
  setWindowTitle(QStringLiteral("团体分析"));
  resize(960, 640);

  auto* top = new QHBoxLayout;
  fromDate = new QDateEdit(QDate::currentDate().addMonths(-1), this);
  toDate = new QDateEdit(QDate::currentDate(), this);
  for (QDateEdit* d : {fromDate, toDate}) {
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  }
  fromDate->setObjectName(QStringLiteral("fromDate"));
  toDate->setObjectName(QStringLiteral("toDate"));
  sourceText = new QLineEdit(this);
  sourceText->setObjectName(QStringLiteral("sourceText"));
  sourceText->setPlaceholderText(QStringLiteral("全部来源"));
  sexCombo = new QComboBox(this);
  sexCombo->setObjectName(QStringLiteral("sexCombo"));
  sexCombo->addItems({QStringLiteral("男女"), QStringLiteral("男"), QStringLiteral("女")});
  selectButton = makeButton(this, "selectButton", QStringLiteral("选  取"));
  top->addWidget(new QLabel(QStringLiteral("测试日期从"), this));
  top->addWidget(fromDate);
  top->addWidget(new QLabel(QStringLiteral("到"), this));
  top->addWidget(toDate);
  top->addWidget(new QLabel(QStringLiteral("来源"), this));
  top->addWidget(sourceText, 1);
  top->addWidget(new QLabel(QStringLiteral("性别"), this));
  top->addWidget(sexCombo);
  top->addWidget(selectButton);
  groupLabel = new QLabel(this);
  groupLabel->setObjectName(QStringLiteral("groupLabel"));

  tabs = new QTabWidget(this);
  tabs->setObjectName(QStringLiteral("tabs"));

  auto* screenPage = new QWidget(tabs);
  auto* sl = new QVBoxLayout(screenPage);
  auto* sbar = new QHBoxLayout;
  thresholdBox = new QSpinBox(screenPage);
  thresholdBox->setObjectName(QStringLiteral("thresholdBox"));
  thresholdBox->setRange(40, 120);
  thresholdBox->setValue(Settings::text(Settings::Key::ScreeningThreshold).toInt() > 0
                             ? Settings::text(Settings::Key::ScreeningThreshold).toInt()
                             : Groups::kDefaultThreshold);
  screenPrint = makeButton(screenPage, "screenPrint", QStringLiteral("打印预览…"));
  screenCsv = makeButton(screenPage, "screenCsv", QStringLiteral("导出CSV…"));
  sbar->addWidget(new QLabel(QStringLiteral("任一临床量表中国T分达到"), screenPage));
  sbar->addWidget(thresholdBox);
  sbar->addWidget(new QLabel(QStringLiteral("（通常 70；60 为中度升高），或问卷无效"), screenPage));
  sbar->addStretch(1);
  sbar->addWidget(screenPrint);
  sbar->addWidget(screenCsv);
  screenGrid = makeGrid(screenPage, "screenGrid");
  sl->addLayout(sbar);
  sl->addWidget(screenGrid, 1);
  sl->addWidget(new QLabel(QStringLiteral("双击一行或按回车键打开该记录的报告。"), screenPage));
  tabs->addTab(screenPage, QStringLiteral("预警名单"));

  auto* reportPage = new QWidget(tabs);
  auto* rl = new QVBoxLayout(reportPage);
  summaryText = new QPlainTextEdit(reportPage);
  summaryText->setObjectName(QStringLiteral("summaryText"));
  summaryText->setReadOnly(true);
  reportPrint = makeButton(reportPage, "reportPrint", QStringLiteral("团体报告预览与打印…"));
  rl->addWidget(summaryText, 1);
  rl->addWidget(reportPrint, 0, Qt::AlignRight);
  tabs->addTab(reportPage, QStringLiteral("团体报告"));

  auto* normPage = new QWidget(tabs);
  auto* nl = new QVBoxLayout(normPage);
  auto* nbar = new QHBoxLayout;
  normName = new QLineEdit(normPage);
  normName->setObjectName(QStringLiteral("normName"));
  normCompute = makeButton(normPage, "normCompute", QStringLiteral("计  算"));
  normSave = makeButton(normPage, "normSave", QStringLiteral("保存为本地常模"));
  normSave->setEnabled(false);
  nbar->addWidget(new QLabel(QStringLiteral("名称"), normPage));
  nbar->addWidget(normName, 1);
  nbar->addWidget(normCompute);
  nbar->addWidget(normSave);
  normGrid = makeGrid(normPage, "normGrid");
  setGrid = makeGrid(normPage, "setGrid");
  auto* setBar = new QHBoxLayout;
  setUse = makeButton(normPage, "setUse", QStringLiteral("报告使用所选常模"));
  setNone = makeButton(normPage, "setNone", QStringLiteral("报告不用本地常模"));
  setDelete = makeButton(normPage, "setDelete", QStringLiteral("删除所选常模"));
  setBar->addStretch(1);
  setBar->addWidget(setUse);
  setBar->addWidget(setNone);
  setBar->addWidget(setDelete);
  nl->addLayout(nbar);
  nl->addWidget(new QLabel(QStringLiteral("所选团体的原始分均值与标准差（每种性别至少 %1 份记录），右侧为中国常模：")
                               .arg(LocalNorms::kMinimumPerSex),
                           normPage));
  nl->addWidget(normGrid, 2);
  nl->addWidget(new QLabel(QStringLiteral("已保存的本地常模："), normPage));
  nl->addWidget(setGrid, 1);
  nl->addLayout(setBar);
  tabs->addTab(normPage, QStringLiteral("本地常模"));

  closeButton = makeButton(this, "closeButton", QStringLiteral("退  出"));
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(groupLabel);
  layout->addWidget(tabs, 1);
  layout->addWidget(closeButton, 0, Qt::AlignRight);

  connect(selectButton, &QPushButton::clicked, this, [this] { select(); });
  connect(thresholdBox, &QSpinBox::valueChanged, this, [this](int value) {
    Settings::setText(Settings::Key::ScreeningThreshold, QString::number(value));
    refreshScreening();
  });
  // A double-click or Enter on a row (the view's activation) opens its report.
  connect(screenGrid, &QTableWidget::activated, this, [this] { openCurrentReport(); });
  connect(screenPrint, &QPushButton::clicked, this, [this] {
    const QString text = description_;
    const int threshold = thresholdBox->value();
    const auto entries = screened_;
    const auto members = std::make_shared<std::vector<Groups::Member>>(members_);
    preview(
        QStringLiteral("预警名单"),
        [text, threshold, members](PrintWriter& w, bool toPrinter) {
          Groups::printScreeningList(w, toPrinter, text, threshold, Groups::screen(*members, threshold));
        },
        idsOf(Groups::screen(*members, threshold)));
  });
  connect(screenCsv, &QPushButton::clicked, this, [this] {
    QString path =
        Dialogs::saveFile(this, QStringLiteral("导出预警名单"), QString(), QStringLiteral("CSV 文件 (*.csv)"));
    if (path.isEmpty()) return;
    if (!path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) path += QStringLiteral(".csv");
    QString error;
    if (!Audit::record(
            Audit::Action::Export, idsOf(screened_),
            QStringLiteral("预警名单（%1 人）导出到 %2").arg(screened_.size()).arg(QDir::toNativeSeparators(path)),
            &error)) {
      Dialogs::message(this, Audit::refusal(QStringLiteral("没有导出"), error), {}, Dialogs::Icon::Warning);
      return;
    }
    if (!Groups::writeScreenCsv(path, screened_, &error)) {
      Audit::record(Audit::Action::Export, idsOf(screened_), QStringLiteral("预警名单的导出未完成：%1").arg(error));
      Dialogs::message(this, QStringLiteral("导出失败：%1").arg(error), {}, Dialogs::Icon::Warning);
    } else {
      Dialogs::message(
          this,
          QStringLiteral("已导出 %1 人的预警名单到 %2。").arg(screened_.size()).arg(QDir::toNativeSeparators(path)), {},
          Dialogs::Icon::Information);
    }
  });
  connect(reportPrint, &QPushButton::clicked, this, [this] {
    const QString text = description_;
    const Groups::Summary summary = Groups::summarise(members_);
    preview(QStringLiteral("团体分析报告"),
            [text, summary](PrintWriter& w, bool toPrinter) { Groups::printGroupReport(w, toPrinter, text, summary); });
  });
  connect(normCompute, &QPushButton::clicked, this, &frmmmpiGroup::computeNorms);
  connect(normSave, &QPushButton::clicked, this, &frmmmpiGroup::saveNorms);
  connect(setUse, &QPushButton::clicked, this, [this] {
    if (currentSetName().isEmpty()) return;
    LocalNorms::choose(currentSetName());
    refreshSets();
  });
  connect(setNone, &QPushButton::clicked, this, [this] {
    LocalNorms::choose(QString());
    refreshSets();
  });
  connect(setDelete, &QPushButton::clicked, this, [this] {
    const QString name = currentSetName();
    if (name.isEmpty()) return;
    if (!Dialogs::confirm(this, QStringLiteral("确实要删除本地常模“%1”吗？删除后报告不再显示它的本地T分。").arg(name)))
      return;
    QString error;
    if (!LocalNorms::remove(name, &error)) Dialogs::message(this, error, {}, Dialogs::Icon::Warning);
    refreshSets();
  });
  connect(closeButton, &QPushButton::clicked, this, [this] {
    WindowRegistry::bringMainToFront();
    close();
  });
  // Enter presses the focused button, opens the report of the listed row, or selects the group.
  onEnter(this, [this] {
    if (screenGrid->hasFocus())
      openCurrentReport();
    else if (fromDate->hasFocus() || toDate->hasFocus() || sourceText->hasFocus() || sexCombo->hasFocus())
      select();
    else if (normName->hasFocus())
      computeNorms();
  });
  connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, closeButton, &QPushButton::click);
  refreshSets();
}

void frmmmpiGroup::useQuery(const QString& sql, const QVariantList& binds, const QString& description) {
  load(sql, binds, description);
}

bool frmmmpiGroup::select() {
  const Groups::Selection s{fromDate->date(), toDate->date(), sourceText->text(),
                            sexCombo->currentIndex() == 0 ? QString() : sexCombo->currentText()};
  QString sql, error;
  QVariantList binds;
  if (!Groups::buildSelection(s, &sql, &binds, &error)) {
    Dialogs::message(this, error, {}, Dialogs::Icon::Warning);
    return false;
  }
  return load(sql, binds, Groups::describe(s));
}

bool frmmmpiGroup::load(const QString& sql, const QVariantList& binds, const QString& description) {
  QString error;
  std::vector<Groups::Member> members;
  if (!Groups::load(sql, binds, &members, &error)) {
    Dialogs::message(this, error, {}, Dialogs::Icon::Warning);
    return false;
  }
  members_ = std::move(members);
  description_ = description;
  groupLabel->setText(QStringLiteral("团体：%1　共 %2 份记录").arg(description).arg(members_.size()));
  computed_.reset();
  normSave->setEnabled(false);
  normGrid->clear();
  refreshScreening();
  refreshSummary();
  return true;
}

void frmmmpiGroup::refreshScreening() {
  screened_ = Groups::screen(members_, thresholdBox->value());
  QList<QStringList> rows;
  for (const Groups::ScreenEntry& e : screened_) rows << Groups::screenRow(e);
  fill(screenGrid, Groups::screenHeadings(), rows);
  screenPrint->setEnabled(!members_.empty());
  screenCsv->setEnabled(!members_.empty());
  if (!screened_.empty()) screenGrid->setCurrentCell(0, 0);
}

void frmmmpiGroup::refreshSummary() {
  const Groups::Summary s = Groups::summarise(members_);
  QStringList lines;
  lines << QStringLiteral("记录数：%1（男 %2，女 %3，其他 %4）").arg(s.total).arg(s.male).arg(s.female).arg(s.other);
  lines << QStringLiteral("无效问卷：%1").arg(s.invalid);
  QStringList ages;
  for (const Groups::AgeBand& b : s.ageBands)
    if (b.male + b.female + b.other) ages << QStringLiteral("%1 %2 人").arg(b.label).arg(b.male + b.female + b.other);
  lines << QStringLiteral("年龄：") + ages.join(QStringLiteral("，"));
  QStringList raised;
  for (int label = 0; label < FactorOrder::kDisplay; ++label) {
    const int c = FactorOrder::displayAtProfile(label);
    raised << QStringLiteral("%1 %2/%3").arg(s.labels[size_t(c)]).arg(s.atLeast60[c]).arg(s.atLeast70[c]);
  }
  lines << QStringLiteral("中国T分 ≥60 / ≥70 人数：") + raised.join(QStringLiteral("，"));
  QStringList codes;
  for (const auto& [code, n] : s.codeTypes) codes << QStringLiteral("%1（%2）").arg(code).arg(n);
  lines << QStringLiteral("两点编码类型：") +
               (codes.isEmpty() ? QStringLiteral("无") : codes.join(QStringLiteral("，")));
  if (const QString tied = Groups::tiedCodeTypesText(s); !tied.isEmpty()) lines << tied;
  summaryText->setPlainText(lines.join(QLatin1Char('\n')));
  reportPrint->setEnabled(!members_.empty());
}

void frmmmpiGroup::openCurrentReport() {
  const int row = screenGrid->currentRow();
  if (row < 0 || row >= int(screened_.size())) return;
  QString error;
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours, &error);
  QSqlQuery q(db);
  q.prepare(QStringLiteral("SELECT * FROM \"user\" WHERE \"ID\" = ?"));
  q.addBindValue(screened_[row].member->id);
  if (!db.isValid() || !q.exec() || !q.next()) {
    Dialogs::message(this, QStringLiteral("找不到序号为 %1 的记录。").arg(screened_[row].member->id), {},
                     Dialogs::Icon::Warning);
    return;
  }
  CurrentTestRecord& test = CurrentTest();
  StoredRecord::read(q.record(), test);
  StoredRecord::loadAnswers(q.value(0), test);
  if (!StoredRecord::rescore(test, &error)) {
    Dialogs::message(this, error, {}, Dialogs::Icon::Warning);
    return;
  }
  openReportWindow(ReportOf::StoredRecord);
}

void frmmmpiGroup::computeNorms() {
  LocalNorms::Set set;
  QString error;
  if (!LocalNorms::compute(members_, normName->text(), description_, &set, &error)) {
    Dialogs::message(this, error, {}, Dialogs::Icon::Warning);
    return;
  }
  CurrentTestRecord shipped;
  Scoring::LoadAllNorms(shipped, nullptr);
  QList<QStringList> rows;
  // The norm rows in the report's order of the scales, HS before HY (the same swap of the first seven
  // places as the display positions).
  for (int place = 0; place < FactorOrder::kFactors; ++place) {
    const int f = FactorOrder::displayAtProfile(place);
    const NormRow& l = set.norms[f];
    const NormRow& c = shipped.norm_cn[f];
    rows << QStringList{FactorOrder::typeStrings()[f],
                        set.male ? fixed(l.m_male) : QStringLiteral("—"),
                        set.male ? fixed(l.sd_male) : QStringLiteral("—"),
                        set.female ? fixed(l.m_female) : QStringLiteral("—"),
                        set.female ? fixed(l.sd_female) : QStringLiteral("—"),
                        fixed(c.m_male),
                        fixed(c.sd_male),
                        fixed(c.m_female),
                        fixed(c.sd_female)};
  }
  fill(normGrid,
       {QStringLiteral("因子"), QStringLiteral("本地 男 均值"), QStringLiteral("本地 男 标准差"),
        QStringLiteral("本地 女 均值"), QStringLiteral("本地 女 标准差"), QStringLiteral("中国 男 均值"),
        QStringLiteral("中国 男 标准差"), QStringLiteral("中国 女 均值"), QStringLiteral("中国 女 标准差")},
       rows);
  computed_ = set;
  normSave->setEnabled(true);
}

void frmmmpiGroup::saveNorms() {
  if (!computed_) return;
  QString error;
  if (!LocalNorms::save(*computed_, &error)) {
    Dialogs::message(this, error, {}, Dialogs::Icon::Warning);
    return;
  }
  Dialogs::message(this,
                   QStringLiteral("已保存本地常模：%1（男 %2 份，女 %3 份）。")
                       .arg(computed_->name)
                       .arg(computed_->male)
                       .arg(computed_->female),
                   {}, Dialogs::Icon::Information);
  normSave->setEnabled(false);
  refreshSets();
}

void frmmmpiGroup::refreshSets() {
  QList<LocalNorms::Set> sets;
  QString error;
  if (!LocalNorms::list(&sets, &error)) Dialogs::message(this, error, {}, Dialogs::Icon::Warning);
  const QString chosen = LocalNorms::chosen();
  QList<QStringList> rows;
  for (const LocalNorms::Set& s : sets)
    rows << QStringList{QStringLiteral("本地常模：") + s.name,
                        s.definition,
                        s.created,
                        QString::number(s.male),
                        QString::number(s.female),
                        s.name == chosen ? QStringLiteral("报告使用中") : QString()};
  fill(setGrid,
       {QStringLiteral("名称"), QStringLiteral("团体"), QStringLiteral("日期"), QStringLiteral("男"),
        QStringLiteral("女"), QStringLiteral("状态")},
       rows);
  for (int r = 0; r < sets.size(); ++r) setGrid->item(r, 0)->setData(Qt::UserRole, sets[r].name);
}

QString frmmmpiGroup::currentSetName() const {
  const QTableWidgetItem* item = setGrid->item(setGrid->currentRow(), 0);
  return item ? item->data(Qt::UserRole).toString() : QString();
}

void openGroupAnalysis() {
  if (mayDo(Accounts::Right::Statistics)) WindowRegistry::open<frmmmpiGroup>();
}

void openGroupAnalysis(const QString& sql, const QVariantList& binds, const QString& description) {
  if (!mayDo(Accounts::Right::Statistics)) return;
  WindowRegistry::open<frmmmpiGroup>()->useQuery(sql, binds, description);
}
