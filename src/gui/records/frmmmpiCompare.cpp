// Retest comparison window: the chosen tests of one subject in one chart and one table.
#include "gui/records/frmmmpiCompare.h"

#include "core/audit/Audit.h"
#include "core/print/Fonts.h"
#include "core/print/PrintWriter.h"
#include "gui/kit/Controls.h"
#include "gui/kit/Dialogs.h"
#include "gui/kit/Keys.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/records/frmmmpiComparePrint.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

frmmmpiCompare::frmmmpiCompare() {
  setObjectName(QStringLiteral("frmmmpiCompare"));
  setWindowTitle(QStringLiteral("明尼苏达多相人格测定（MMPI）重测比较"));
  resize(twips(13200), twips(9840));

  Label1 = makeLabel(this, "Label1", QString(), Fonts::song(10.5), twipsRect(120, 120, 12900, 300));
  List1 = new QListWidget(this);
  List1->setObjectName(QStringLiteral("List1"));
  List1->setGeometry(twipsRect(120, 480, 2520, 5040));
  List1->setFont(Fonts::song(10.5));
  Pic1 = new QLabel(this);
  Pic1->setObjectName(QStringLiteral("Pic1"));
  Pic1->setGeometry(twipsRect(2760, 480, 9900, 5400));
  Pic1->setScaledContents(true);
  fg1 = new QTableWidget(this);
  fg1->setObjectName(QStringLiteral("fg1"));
  fg1->setGeometry(twipsRect(120, 6000, 12900, 2400));
  fg1->setFont(Fonts::song(9));
  fg1->horizontalHeader()->hide();
  fg1->verticalHeader()->hide();
  // Seven rows at most (heading, five tests, change) without a scroll bar.
  fg1->verticalHeader()->setDefaultSectionSize(twips(2400) / (Comparison::kMaxTests + 2) - 1);
  fg1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  fg1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  fg1->setSelectionMode(QAbstractItemView::NoSelection);
  fg1->setFocusPolicy(Qt::NoFocus);
  Label2 = makeLabel(this, "Label2", Comparison::markNote(), Fonts::song(9), twipsRect(120, 8460, 12900, 270));
  Command1 = makeButton(this, "Command1", QStringLiteral("打 印"), twipsRect(3600, 8880, 1335, 420));
  Command2 = makeButton(this, "Command2", QStringLiteral("存为PDF"), twipsRect(5400, 8880, 1335, 420));
  Command3 = makeButton(this, "Command3", QStringLiteral("退 出"), twipsRect(7200, 8880, 1335, 420));
  for (QPushButton* b : {Command1, Command2, Command3}) b->setAutoDefault(true);

  connect(List1, &QListWidget::itemChanged, this, &frmmmpiCompare::refresh);
  connect(Command1, &QPushButton::clicked, this, [this] {
    frmmmpiComparePrint* preview = WindowRegistry::open<frmmmpiComparePrint>();
    preview->takeData(data_);
  });
  connect(Command2, &QPushButton::clicked, this, &frmmmpiCompare::savePdf);
  connect(Command3, &QPushButton::clicked, this, &QWidget::close);
  enterAndEscape(this, Command1, Command3);
  CaptureLayout(layout_, this);
  CenterForm(this);
}

bool frmmmpiCompare::load(qint64 id, QWidget* messageParent) {
  QList<Comparison::Candidate> tests;
  QString error;
  if (!Comparison::sameSubject(id, &tests, &error)) {
    Dialogs::message(messageParent, error, {}, Dialogs::Icon::Warning);
    return false;
  }
  if (tests.size() < Comparison::kMinTests) {
    Dialogs::message(messageParent, QStringLiteral("这位受试者（姓名、性别相同）只有一次测试记录，无法进行重测比较。"),
                     {}, Dialogs::Icon::Information);
    return false;
  }
  // This record and the most recent others, five at most.
  int at = 0;
  for (int i = 0; i < tests.size(); ++i)
    if (tests[i].id == id) at = i;
  QList<int> ticked{at};
  for (int i = int(tests.size()) - 1; i >= 0 && ticked.size() < Comparison::kMaxTests; --i)
    if (i != at) ticked << i;
  const QSignalBlocker quiet(List1);
  List1->clear();
  for (int i = 0; i < tests.size(); ++i) {
    auto* item = new QListWidgetItem(QStringLiteral("%1（序号 %2）").arg(tests[i].date).arg(tests[i].id), List1);
    item->setData(Qt::UserRole, tests[i].id);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(ticked.contains(i) ? Qt::Checked : Qt::Unchecked);
  }
  refresh();
  return true;
}

void frmmmpiCompare::refresh() {
  QList<qint64> ids;
  for (int i = 0; i < List1->count(); ++i)
    if (List1->item(i)->checkState() == Qt::Checked) ids << List1->item(i)->data(Qt::UserRole).toLongLong();
  QString error;
  Comparison::Data data;
  const bool ok = Comparison::load(ids, &data, &error);
  Command1->setEnabled(ok);
  Command2->setEnabled(ok);
  if (!ok) {
    data_ = Comparison::Data();
    Label1->setText(error);
    Pic1->clear();
    fg1->clear();
    fg1->setRowCount(0);
    return;
  }
  data_ = data;
  QList<qint64> fresh;
  for (qint64 id : data_.ids)
    if (!shown_.contains(id)) fresh << id;
  if (!fresh.isEmpty()) {
    shown_ += fresh;
    QString why;
    if (!Audit::record(Audit::Action::ReportOpened, fresh, QStringLiteral("%1的重测比较").arg(data_.name), &why))
      Dialogs::message(this, QStringLiteral("查看这些记录未能写入审计记录：\n%1").arg(why), {}, Dialogs::Icon::Warning);
  }
  Label1->setText(QStringLiteral("受试者：%1（%2），比较 %3 次测试；可勾选 %4 至 %5 次。")
                      .arg(data_.name, data_.sex)
                      .arg(data_.ids.size())
                      .arg(Comparison::kMinTests)
                      .arg(Comparison::kMaxTests));
  Pic1->setPixmap(QPixmap::fromImage(Comparison::drawChart(data_, 2)));
  const QList<QStringList> rows = Comparison::tableTexts(data_);
  Label2->setText(Comparison::markNote(data_));
  fg1->clear();
  fg1->setRowCount(int(rows.size()));
  fg1->setColumnCount(int(rows.first().size()));
  const QBrush fixed = palette().button();
  QFont bold = fg1->font();
  bold.setBold(true);
  for (int r = 0; r < rows.size(); ++r) {
    for (int c = 0; c < rows[r].size(); ++c) {
      auto* item = new QTableWidgetItem(rows[r][c]);
      item->setFlags(Qt::ItemIsEnabled);
      item->setTextAlignment(Qt::AlignCenter);
      if (r == 0 || c == 0) item->setBackground(fixed);
      if (r == rows.size() - 1 && rows[r][c].endsWith(QLatin1Char('*'))) {
        item->setFont(bold);
        item->setBackground(QColor(255, 236, 179));
      }
      fg1->setItem(r, c, item);
    }
  }
  fg1->resizeColumnToContents(0);
  for (int c = 1; c < fg1->columnCount(); ++c) fg1->setColumnWidth(c, twips(780));
}

void frmmmpiCompare::savePdf() {
  QString path = Dialogs::saveFile(this, QStringLiteral("存为 PDF"), QString(), QStringLiteral("PDF 文件 (*.pdf)"));
  if (path.isEmpty()) return;
  if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) path += QStringLiteral(".pdf");
  QString why;
  if (!Audit::record(Audit::Action::ReportPdf, data_.ids,
                     QStringLiteral("%1的重测比较写到 %2").arg(data_.name, QDir::toNativeSeparators(path)), &why)) {
    Dialogs::message(this, Audit::refusal(QStringLiteral("没有保存"), why), {}, Dialogs::Icon::Warning);
    return;
  }
  PrintWriter writer;
  Comparison::print(writer, false, data_);
  QString error;
  if (!writer.savePdf(path, &error)) {
    Dialogs::message(this, QStringLiteral("保存失败：%1").arg(error), {}, Dialogs::Icon::Warning);
    return;
  }
  Dialogs::message(this, QStringLiteral("已保存到 %1。").arg(QDir::toNativeSeparators(path)), {},
                   Dialogs::Icon::Information);
}

void frmmmpiCompare::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ApplyLayout(layout_, this);
}
