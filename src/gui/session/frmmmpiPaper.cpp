// Paper answer-sheet entry window: two blind passes over rows of ten cells, then the differences.
#include "gui/session/frmmmpiPaper.h"
#include "gui/session/frmmmpiConsent.h"

#include "core/print/Fonts.h"
#include "core/scoring/ScoreTest.h"
#include "core/session/CurrentTest.h"
#include "core/session/PaperStore.h"
#include "gui/kit/Controls.h"
#include "gui/kit/Dialogs.h"
#include "gui/kit/Layout.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/report/Commands.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

using PaperEntry::kItems;
using PaperEntry::kRow;
using PaperEntry::Stage;

namespace {
constexpr int kRows = (kItems + kRow - 1) / kRow;
constexpr int kSaveDelayMs = 30;

QString cellLabel(int index, char code) {
  return QStringLiteral("%1 %2").arg(index + 1, 3).arg(PaperEntry::cellText(code));
}

char keyCode(int key, const QString& text) {
  if (text == QLatin1String("1") || text == QLatin1String("2") || text == QLatin1String("0"))
    return text.at(0).toLatin1();
  Q_UNUSED(key);
  return 0;
}
}  // namespace

frmmmpiPaper::frmmmpiPaper() {
  setObjectName(QStringLiteral("frmmmpiPaper"));
  setWindowTitle(QStringLiteral("明尼苏达多相人格测定（MMPI）答卷录入"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  auto* layout = new QVBoxLayout(this);

  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setFont(Fonts::kai(14, true));
  Label2 = new QLabel(this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setFont(Fonts::song(10.5));
  auto* clerkRow = new QHBoxLayout;
  Label4 = new QLabel(QStringLiteral("录入员："), this);
  Label4->setObjectName(QStringLiteral("Label4"));
  Text1 = new QLineEdit(PaperStore::defaultClerk(), this);
  Text1->setObjectName(QStringLiteral("Text1"));
  Text1->setMaxLength(50);
  Label4->setBuddy(Text1);
  clerkRow->addWidget(Label4);
  clerkRow->addWidget(Text1, 1);
  clerkRow->addStretch(2);
  layout->addWidget(Label1);
  layout->addWidget(Label2);
  layout->addLayout(clerkRow);

  pages_ = new QStackedWidget(this);
  fg1 = new QTableWidget(kRows, kRow, this);
  fg1->setObjectName(QStringLiteral("fg1"));
  fg1->setFont(Fonts::song(11));
  fg1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  fg1->setSelectionMode(QAbstractItemView::SingleSelection);
  fg1->setTabKeyNavigation(false);
  fg1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  fg1->verticalHeader()->setDefaultSectionSize(fg1->fontMetrics().height() + 8);
  fg1->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  fg1->horizontalHeader()->setDefaultSectionSize(fg1->fontMetrics().horizontalAdvance(QStringLiteral("399 是")) + 14);
  QStringList rowNames, columnNames;
  for (int r = 0; r < kRows; ++r)
    rowNames << QStringLiteral("%1–%2").arg(r * kRow + 1).arg(std::min(kItems, r * kRow + kRow));
  for (int c = 0; c < kRow; ++c) columnNames << QString::number(c + 1);
  fg1->setVerticalHeaderLabels(rowNames);
  fg1->setHorizontalHeaderLabels(columnNames);
  for (int i = 0; i < kRows * kRow; ++i) {
    auto* item = new QTableWidgetItem(i < kItems ? cellLabel(i, PaperEntry::kBlank) : QString());
    item->setFlags(i < kItems ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags);
    fg1->setItem(i / kRow, i % kRow, item);
  }
  fg1->installEventFilter(this);
  // A cell chosen with the mouse is where the next key goes.
  connect(fg1, &QTableWidget::currentCellChanged, this, [this](int row, int column) {
    const int index = row * kRow + column;
    if (row < 0 || column < 0 || index >= kItems || index == pass_.cursor()) return;
    pass_.setCursor(index);
    showCursor();
    saveSoon();
  });

  fg2 = new QTableWidget(0, 4, this);
  fg2->setObjectName(QStringLiteral("fg2"));
  fg2->setFont(Fonts::song(11));
  fg2->setEditTriggers(QAbstractItemView::NoEditTriggers);
  fg2->setSelectionBehavior(QAbstractItemView::SelectRows);
  fg2->setSelectionMode(QAbstractItemView::SingleSelection);
  fg2->setTabKeyNavigation(false);
  fg2->setHorizontalHeaderLabels(
      {QStringLiteral("题号"), QStringLiteral("第一遍"), QStringLiteral("第二遍"), QStringLiteral("按答卷核对为")});
  fg2->horizontalHeader()->setStretchLastSection(true);
  fg2->verticalHeader()->hide();
  fg2->installEventFilter(this);
  pages_->addWidget(fg1);
  pages_->addWidget(fg2);
  layout->addWidget(pages_, 1);

  Label3 = new QLabel(this);
  Label3->setObjectName(QStringLiteral("Label3"));
  Label3->setFont(Fonts::song(10.5));
  layout->addWidget(Label3);
  auto* help =
      new QLabel(QStringLiteral("按 1 录入“是”，2 录入“否”，0 录入未作答；退格键删除，方向键移动光标。"), this);
  help->setObjectName(QStringLiteral("Label5"));
  help->setWordWrap(true);
  layout->addWidget(help);
  auto* buttons = new QHBoxLayout;
  Command1 = makeButton(this, "Command1", QString());
  Command2 = makeButton(this, "Command2", QStringLiteral("退  出"));
  Command2->setToolTip(QStringLiteral("录入的内容已保存，下次可以接着录入"));
  for (QPushButton* b : {Command1, Command2}) b->setAutoDefault(true);
  buttons->addStretch();
  buttons->addWidget(Command1);
  buttons->addWidget(Command2);
  buttons->addStretch();
  layout->addLayout(buttons);
  connect(Command1, &QPushButton::clicked, this, [this] {
    if (stage_ == Stage::Settle)
      finishSettling();
    else
      closePass();
  });
  connect(Command2, &QPushButton::clicked, this, [this] {
    WindowRegistry::bringMainToFront();
    close();
  });

  const int width = fg1->verticalHeader()->sizeHint().width() + kRow * fg1->horizontalHeader()->defaultSectionSize() +
                    fg1->verticalScrollBar()->sizeHint().width() + 40;
  resize(width, 620);
  CenterForm(this);
}

frmmmpiPaper::~frmmmpiPaper() = default;

bool frmmmpiPaper::load(qint64 sheetId) {
  const std::optional<PaperStore::Sheet> sheet = PaperStore::read(sheetId);
  if (!sheet) {
    Dialogs::message(this, QStringLiteral("找不到这份答卷的录入记录。"), {}, Dialogs::Icon::Warning);
    return false;
  }
  sheet_ = sheetId;
  stage_ = sheet->stage;
  Label2->setText(QStringLiteral("受试者：%1（%2）　测试日期：%3")
                      .arg(sheet->subject.name, sheet->subject.sex, sheet->subject.test_date));
  if (stage_ == Stage::First || stage_ == Stage::Second) {
    pass_ = PaperEntry::Pass(stage_ == Stage::First ? sheet->first : sheet->second, sheet->cursor);
    showPass();
  } else if (stage_ == Stage::Settle) {
    differences_ = PaperEntry::compare(sheet->first, sheet->second);
    showDifferences();
  } else {
    return false;
  }
  return true;
}

void frmmmpiPaper::showPass() {
  Label1->setText(stage_ == Stage::First ? QStringLiteral("答卷录入——第一遍")
                                         : QStringLiteral("答卷录入——第二遍（盲录：不显示第一遍）"));
  Command1->setText(QStringLiteral("本遍完成"));
  pages_->setCurrentWidget(fg1);
  for (int i = 0; i < kItems; ++i) showCell(i);
  showCursor();
  fg1->setFocus();
}

void frmmmpiPaper::showCell(int index) {
  fg1->item(index / kRow, index % kRow)->setText(cellLabel(index, pass_.cell(index)));
}

void frmmmpiPaper::showCursor() {
  const int c = pass_.cursor();
  fg1->setCurrentCell(c / kRow, c % kRow);
  fg1->scrollToItem(fg1->item(c / kRow, c % kRow));
  Label3->setText(QStringLiteral("光标在第 %1 题　已录入 %2 / %3 题").arg(c + 1).arg(pass_.typed()).arg(kItems));
}

bool frmmmpiPaper::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && (watched == fg1 || watched == fg2)) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
    return watched == fg1 ? passKey(key->key(), key->text()) : settleKey(key->key(), key->text());
  }
  return QWidget::eventFilter(watched, event);
}

bool frmmmpiPaper::passKey(int key, const QString& text) {
  const int was = pass_.cursor();
  if (const char code = keyCode(key, text)) {
    pass_.type(code);
    showCell(was);
    saveSoon();
  } else if (key == Qt::Key_Backspace) {
    pass_.backspace();
    showCell(pass_.cursor());
    saveSoon();
  } else if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down) {
    pass_.move(key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : key == Qt::Key_Up ? -kRow : kRow);
    saveSoon();
  } else if (key == Qt::Key_Home || key == Qt::Key_End) {
    pass_.setCursor(key == Qt::Key_Home ? 0 : kItems - 1);
    saveSoon();
  } else {
    // Other keys (Tab, Enter, Esc) keep their usual meaning; nothing else may move the cursor.
    return !(key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return || key == Qt::Key_Enter ||
             key == Qt::Key_Escape);
  }
  showCursor();
  return true;
}

void frmmmpiPaper::saveSoon() {
  // The cell is shown first; the pass is written a moment later, one write for the keys typed meanwhile
  // (a practised clerk types three or four a second).
  if (savePending_) return;
  savePending_ = true;
  QTimer::singleShot(kSaveDelayMs, this, &frmmmpiPaper::saveNow);
}

void frmmmpiPaper::saveNow() {
  if (!savePending_) return;
  savePending_ = false;
  QString error;
  if (PaperStore::savePass(sheet_, pass_, &error)) {
    saveFailed_ = false;
    return;
  }
  if (!saveFailed_) Dialogs::message(this, error, {}, Dialogs::Icon::Warning);
  saveFailed_ = true;
}

QString frmmmpiPaper::clerk() {
  const QString name = Text1->text().trimmed();
  if (name.isEmpty()) {
    Dialogs::message(this, QStringLiteral("请填写录入员的姓名。"));
    Text1->setFocus();
  }
  return name;
}

void frmmmpiPaper::closePass() {
  saveNow();
  if (!pass_.complete()) {
    Dialogs::message(this, PaperEntry::unfinishedReason(pass_, stage_ == Stage::First ? 1 : 2));
    pass_.setCursor(pass_.firstBlank() - 1);
    showCursor();
    fg1->setFocus();
    return;
  }
  const QString who = clerk();
  if (who.isEmpty()) return;
  PaperStore::setDefaultClerk(who);
  QString error;
  const std::optional<Stage> next = PaperStore::closePass(sheet_, pass_, who, &error);
  if (!next) {
    Dialogs::message(this, error, {}, Dialogs::Icon::Warning);
    return;
  }
  if (*next == Stage::Done) {
    const std::optional<PaperStore::Sheet> sheet = PaperStore::read(sheet_);
    Dialogs::message(this, QStringLiteral("两遍录入完全一致，答卷已核对。"), {}, Dialogs::Icon::Information);
    if (sheet) scoreAndReport(sheet->settled);
    return;
  }
  if (*next == Stage::Second) {
    Dialogs::message(this, QStringLiteral("第一遍已录完。请把答卷从头再录一遍（第二遍不显示第一遍的内容）。"), {},
                     Dialogs::Icon::Information);
  }
  load(sheet_);
}

void frmmmpiPaper::showDifferences() {
  Label1->setText(QStringLiteral("答卷录入——核对两遍不同的 %1 道题").arg(differences_.size()));
  Command1->setText(QStringLiteral("核对完成"));
  pages_->setCurrentWidget(fg2);
  fg2->setRowCount(int(differences_.size()));
  for (int r = 0; r < differences_.size(); ++r) {
    const PaperEntry::Difference& d = differences_[r];
    const QString texts[3] = {QString::number(d.item), PaperEntry::cellText(d.first), PaperEntry::cellText(d.second)};
    for (int c = 0; c < 3; ++c) fg2->setItem(r, c, new QTableWidgetItem(texts[c]));
    fg2->setItem(r, 3, new QTableWidgetItem);
    showSettleRow(r);
  }
  if (!differences_.isEmpty()) fg2->setCurrentCell(0, 3);
  fg2->setFocus();
  Label3->setText(QStringLiteral("请对照纸质答卷，在每一行按 1（是）、2（否）或 0（未作答）。"));
}

void frmmmpiPaper::showSettleRow(int row) {
  fg2->item(row, 3)->setText(PaperEntry::cellText(differences_[row].settled));
}

bool frmmmpiPaper::settleKey(int key, const QString& text) {
  const int row = fg2->currentRow();
  if (row < 0 || row >= differences_.size()) return false;
  if (const char code = keyCode(key, text)) {
    differences_[row].settled = code;
    showSettleRow(row);
    if (row + 1 < differences_.size()) fg2->setCurrentCell(row + 1, 3);
    return true;
  }
  if (key == Qt::Key_Backspace) {
    differences_[row].settled = PaperEntry::kBlank;
    showSettleRow(row);
    return true;
  }
  return false;  // the arrows move between rows as usual
}

void frmmmpiPaper::finishSettling() {
  for (int r = 0; r < differences_.size(); ++r)
    if (differences_[r].settled == PaperEntry::kBlank) {
      Dialogs::message(this, QStringLiteral("第 %1 题还没有核对。").arg(differences_[r].item));
      fg2->setCurrentCell(r, 3);
      fg2->setFocus();
      return;
    }
  const QString who = clerk();
  if (who.isEmpty()) return;
  QString error;
  if (!PaperStore::settle(sheet_, differences_, who, &error)) {
    Dialogs::message(this, error, {}, Dialogs::Icon::Warning);
    return;
  }
  const std::optional<PaperStore::Sheet> sheet = PaperStore::read(sheet_);
  if (sheet) scoreAndReport(sheet->settled);
}

void frmmmpiPaper::scoreAndReport(const QByteArray& cells) {
  const std::optional<PaperStore::Sheet> sheet = PaperStore::read(sheet_);
  if (!sheet) return;
  CurrentTestRecord& test = CurrentTest();
  // The agreement confirmed when the entry began goes on to the report; a sheet taken up again after
  // a restart has none in hand, so the clerk confirms the signed form again.
  Consent::Agreement consent = test.consent;
  if (!consent.given() && !confirmPaperConsent(this, &consent)) return;
  if (!askGuardianIfNeeded(this, sheet->subject.age, &consent)) return;
  test.clearForNewTest();
  test.consent = consent;
  const auto from = sheet->subject.personalTexts();
  const auto to = test.personalTexts();
  for (size_t i = 0; i < to.size(); ++i) *to[i] = *from[i];
  QString error;
  if (!Scoring::ScoreSheet(test, Scoring::SheetFromCells(cells), &error)) {
    Dialogs::message(this, error, {}, Dialogs::Icon::Warning);
    return;
  }
  test.paper_sheet = sheet_;
  stage_ = Stage::Done;
  openReportWindow();
  close();
}

void frmmmpiPaper::closeEvent(QCloseEvent* event) {
  saveNow();
  QWidget::closeEvent(event);
}
