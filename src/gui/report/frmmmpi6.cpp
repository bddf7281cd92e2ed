// Report window: scores, profile chart and analysis of one test, with saving and printing.
#include "gui/report/frmmmpi6.h"

#include "core/print/Fonts.h"
#include "core/records/SaveRecord.h"
#include "core/report/ReportBuilder.h"
#include "core/rescore/Rescore.h"
#include "core/session/CurrentTest.h"
#include "core/session/PaperStore.h"
#include "core/session/TestSession.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "gui/kit/Controls.h"
#include "gui/kit/Dialogs.h"
#include "gui/kit/Keys.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/report/Commands.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTableWidget>
#include <utility>

namespace {
constexpr int kClientWidth = 10575, kClientHeight = 8880;  // twips
// The page is 17340 twips high and the frame shows 7695 of them, so 9645 are out of sight; a range
// of 9660 covers that with one pixel over.
constexpr int kFrameHeight = 7695, kScrollTwips = 9660;

}  // namespace

frmmmpi6::frmmmpi6() {
  setObjectName(QStringLiteral("frmmmpi6"));
  setWindowTitle(QStringLiteral("明尼苏达多相人格测定（MMPI）测试报告"));
  // A fixed border, neither minimise nor maximise: the page is laid out for this one size.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(twips(kClientWidth), twips(kClientHeight));
  body_ = new QWidget(this);
  body_->setGeometry(rect());

  auto button = [&](const QString& name, const QString& text, QRect place) {
    auto* b = new QPushButton(text, body_);
    b->setObjectName(name);
    b->setGeometry(place);
    b->setAutoDefault(true);  // Enter presses the button that has the focus
    return b;
  };
  Command1 = button(QStringLiteral("Command1"), QStringLiteral("保   存"), twipsRect(3000, 8160, 1095, 375));
  Command2 = button(QStringLiteral("Command2"), QStringLiteral("打 印"), twipsRect(4800, 8160, 975, 375));
  Command3 = button(QStringLiteral("Command3"), QStringLiteral("退 出"), twipsRect(6360, 8160, 975, 375));
  connect(Command1, &QPushButton::clicked, this, &frmmmpi6::save);
  connect(Command2, &QPushButton::clicked, this, &frmmmpi6::print);
  connect(Command3, &QPushButton::clicked, this, &frmmmpi6::exit);
  onEscape(this, Command3);

  VScroll1 = new QScrollBar(Qt::Vertical, body_);
  VScroll1->setObjectName(QStringLiteral("VScroll1"));
  VScroll1->setGeometry(twipsRect(10320, 0, 255, kFrameHeight));
  // The page moves up by the value, in twips of the design size.
  VScroll1->setRange(0, kScrollTwips);
  VScroll1->setSingleStep(50);
  VScroll1->setPageStep(500);
  connect(VScroll1, &QScrollBar::valueChanged, this, &frmmmpi6::scrollPage);

  Picture1[0] = new QWidget(body_);
  Picture1[0]->setObjectName(QStringLiteral("Picture1_0"));
  Picture1[0]->setGeometry(twipsRect(0, 0, 10575, kFrameHeight));
  Picture1[1] = new QWidget(Picture1[0]);
  Picture1[1]->setObjectName(QStringLiteral("Picture1_1"));
  Picture1[1]->setGeometry(twipsRect(0, 0, 10575, 17340));
  Picture1[0]->installEventFilter(this);
  Picture1[1]->installEventFilter(this);
  QWidget* page = Picture1[1];

  LabelDemo =
      makeLabel(page, QStringLiteral("LabelDemo"),
                QStringLiteral("本报告使用演示数据集：题目、计分键、常模和分析文本都是示例，结果不能作为评估依据。"),
                Fonts::song(9), twipsRect(960, 480, 8655, 300));
  LabelDemo->setAlignment(Qt::AlignCenter);
  LabelDemo->setStyleSheet(QStringLiteral("color: #c00000;"));

  Label1[0] = makeLabel(page, QStringLiteral("Label1_0"), QStringLiteral("明尼苏达多相人格测定测试报告"),
                        Fonts::kai(18, true), twipsRect(2520, 960, 5415, 615));
  Label1[0]->setAlignment(Qt::AlignCenter);

  struct Field {
    const char* caption;
    int left, top;
    bool right;  // Text2 column
    int box;     // index into Text1 or Text2
  };
  static const Field fields[9] = {
      {"姓    名：", 2760, 1800, false, 0}, {"性    别：", 5280, 1800, true, 0},  {"年    龄：", 2760, 2160, false, 1},
      {"文    化：", 5280, 2160, true, 1},  {"职    业：", 2760, 2520, false, 2}, {"民    族：", 5280, 2520, false, 3},
      {"测试日期：", 2760, 2880, false, 4}, {"来    源：", 5280, 2880, true, 2},  {"通讯地址：", 2760, 3240, false, 5}};
  for (int i = 0; i < 9; ++i) {
    const Field& f = fields[i];
    Label1[i + 1] = makeLabel(page, QStringLiteral("Label1_%1").arg(i + 1), QString::fromUtf8(f.caption),
                              Fonts::song(10.5), twipsRect(f.left, f.top, 1080, 270));
    auto* box = new QLineEdit(page);
    box->setFont(Fonts::song(10.5));
    box->setFrame(false);
    box->setTextMargins(2, 0, 2, 0);
    const int width = i == 8 ? 3615 : f.left == 2760 ? 1335 : 1095;
    box->setGeometry(twipsRect(f.left + 1080, f.top, width, 270));
    if (f.right) {
      Text2[f.box] = box;
      box->setObjectName(QStringLiteral("Text2_%1").arg(f.box));
    } else {
      Text1[f.box] = box;
      box->setObjectName(QStringLiteral("Text1_%1").arg(f.box));
    }
  }

  Label2[0] = makeLabel(page, QStringLiteral("Label2_0"), QStringLiteral("1、测试结果："), Fonts::kai(15, true),
                        twipsRect(1800, 3600, 2415, 375));
  fg1 = new QTableWidget(Report::kGridRows, Report::kGridColumns, page);
  fg1->setObjectName(QStringLiteral("fg1"));
  fg1->setGeometry(twipsRect(780, 4080, 8775, 2415));
  fg1->setFont(Fonts::song(9));
  fg1->horizontalHeader()->hide();
  fg1->verticalHeader()->hide();
  fg1->verticalHeader()->setMinimumSectionSize(1);
  fg1->horizontalHeader()->setMinimumSectionSize(1);
  fg1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  fg1->setSelectionMode(QAbstractItemView::NoSelection);
  fg1->setFocusPolicy(Qt::NoFocus);
  fg1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  fg1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  Label2[1] = makeLabel(page, QStringLiteral("Label2_1"), QStringLiteral("2、人格剖面图："), Fonts::kai(15, true),
                        twipsRect(1800, 6600, 2775, 375));
  Pic1 = new QLabel(page);
  Pic1->setObjectName(QStringLiteral("Pic1"));
  Pic1->setGeometry(twipsRect(840, 6960, 8055, 4335));
  Pic1->setScaledContents(true);

  Label3 = makeLabel(page, QStringLiteral("Label3"), QStringLiteral("3、报告分析："), Fonts::kai(15, true),
                     twipsRect(1800, 11400, 3015, 375));
  RichTextBox1 = new QPlainTextEdit(page);
  RichTextBox1->setObjectName(QStringLiteral("RichTextBox1"));
  RichTextBox1->setGeometry(twipsRect(840, 11760, 8055, 4215));
  RichTextBox1->setFont(Fonts::song(10.5));
  RichTextBox1->setReadOnly(true);

  RichTextBox2 = new QPlainTextEdit(page);
  RichTextBox2->setObjectName(QStringLiteral("RichTextBox2"));
  RichTextBox2->setGeometry(twipsRect(840, 16035, 8055, 1245));
  RichTextBox2->setFont(Fonts::song(9));
  RichTextBox2->setReadOnly(true);

  VScroll1->raise();
  // The keyboard goes through the page top to bottom, then the buttons; a box that takes the focus
  // out of sight scrolls into view.
  const QList<QWidget*> order{Text1[0], Text2[0], Text1[1],     Text2[1],     Text1[2], Text1[3], Text1[4],
                              Text2[2], Text1[5], RichTextBox1, RichTextBox2, Command1, Command2, Command3};
  for (int i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now && Picture1[1]->isAncestorOf(now)) showOnPage(now);
  });
  load();
  CaptureLayout(layout_, body_);
}

void frmmmpi6::load(ReportOf source) {
  CurrentTestRecord& test = CurrentTest();
  paperSheet_ = std::exchange(test.paper_sheet, 0);
  // Snapshots first, then ReportView, its chart and its analysis text.
  Report::BuildReport(test);
  test_ = test;
  setSource(source);
  CenterForm(this);
  Command1->setEnabled(true);
  VScroll1->setValue(0);
  user_.openForAppend(Db::open(DataFolder::recordsDb(), Db::Kind::Ours), QStringLiteral("user"));

  const QString* texts1[6] = {&test.name, &test.age, &test.occupation, &test.nation, &test.test_date, &test.address};
  for (int i = 0; i < 6; ++i) Text1[i]->setText(*texts1[i]);
  const QString* texts2[3] = {&test.sex, &test.education, &test.source};
  for (int i = 0; i < 3; ++i) Text2[i]->setText(*texts2[i]);
  for (QLineEdit* box : Text1) box->setCursorPosition(0);
  for (QLineEdit* box : Text2) box->setCursorPosition(0);
  Text1[0]->setFocus();

  LabelDemo->setVisible(DataFolder::demoDataSet());
  fillGrid();
  Pic1->setPixmap(QPixmap::fromImage(ReportView().chart));
  RichTextBox1->setPlainText(ReportView().analysis);
  view_ = ReportView();
  QStringList notes{view_.fkText, view_.omittedText};
  if (view_.hasLocal) notes.prepend(view_.localText);
  if (view_.hasK) notes.prepend(view_.kText);
  if (test.consent.given()) notes.prepend(QStringLiteral("知情同意：") + Consent::describe(test.consent));
  // A stored record scored by another data set than the one in use says so (known only for records
  // scored again since the score history exists).
  if (test.record_id > 0) {
    const QString by = Rescore::scoredByNote(Db::open(DataFolder::recordsDb(), Db::Kind::Ours), test.record_id);
    if (!by.isEmpty()) notes.prepend(by);
  }
  RichTextBox2->setPlainText(notes.join(QLatin1Char('\n')));
}

namespace {
// The heading of a scale named with its fraction of K on two lines: "HS+0.5K" as "HS" over "+0.5K".
QString headingLines(const QString& text, int row) {
  const qsizetype plus = row == 0 ? text.indexOf(QLatin1Char('+')) : -1;
  return plus > 0 ? text.left(plus) + QLatin1Char('\n') + text.mid(plus) : text;
}
}  // namespace

void frmmmpi6::fillGrid() {
  const ReportViewRecord& view = ReportView();
  const QBrush fixed = palette().button();
  int widest = 0;
  const QFontMetrics fm(fg1->font());
  const int rows = Report::gridRows(view);
  fg1->setRowCount(rows);
  // Every row within the frame: with the K-corrected and the local row the rows are lower than the
  // design's 450 twips, so that none hides below the frame and no scroll bar takes the heading away.
  const int rowHeight = std::min(twips(Report::kGridRowTwips), (fg1->height() - 2 * fg1->frameWidth()) / rows);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < Report::kGridColumns; ++c) {
      auto* item = new QTableWidgetItem(headingLines(Report::GridText(view, r, c), r));
      item->setFlags(Qt::ItemIsEnabled);
      item->setTextAlignment(c == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
      if (r == 0 || c == 0) item->setBackground(fixed);
      fg1->setItem(r, c, item);
    }
    widest = std::max(widest, fm.horizontalAdvance(Report::GridText(view, r, 0)));
    fg1->setRowHeight(r, rowHeight);
  }
  fg1->setColumnWidth(0, widest + 2 * fm.averageCharWidth());
  // A heading that names a fraction of K stands on two lines ("HS" over "+0.5K"), its column as wide
  // as the longer.
  for (int c = 1; c < Report::kGridColumns; ++c) {
    int needed = 0;
    for (const QString& line : headingLines(Report::GridText(view, 0, c), 0).split(QLatin1Char('\n')))
      needed = std::max(needed, fm.horizontalAdvance(line) + 2 * fm.averageCharWidth());
    fg1->setColumnWidth(c, std::max(twips(Report::GridColumnTwips(c)), needed));
  }
}

// At the design height the scale is 1, so a value of 500 gives 33.3 and moves the page up 33
// pixels; with the frame twice as high it gives 66.7, so 67 pixels. Adding 0.5 before the cast
// rounds to the nearest pixel, as the value does not go below 0.
void frmmmpi6::scrollPage(int value) {
  // The page keeps its proportion to the frame when the window is resized.
  const double scale = double(Picture1[0]->height()) / twips(kFrameHeight);
  Picture1[1]->move(Picture1[1]->x(), -int(value * scale / 15.0 + 0.5));
}

// Scrolls just far enough to bring the control into the frame. With the page at the top and the
// frame at its design height of 513 pixels, a control from 800 to 820 needs the smaller of 800 and
// 307, so 307 pixels or 4605 twips.
void frmmmpi6::showOnPage(QWidget* control) {
  const double twipsPerPixel = 15.0 * twips(kFrameHeight) / Picture1[0]->height();
  const QRect onPage(control->mapTo(Picture1[1], QPoint(0, 0)), control->size());
  const int top = -Picture1[1]->y();
  int shift = 0;
  // Above the frame, the control's top is lined up with the frame's. Below it the smaller shift
  // wins, so a control taller than the frame shows its top and not its end.
  if (onPage.top() < top)
    shift = onPage.top() - top;
  else if (onPage.bottom() > top + Picture1[0]->height())
    shift = std::min(onPage.top() - top, onPage.bottom() - top - Picture1[0]->height());
  // The cast cuts towards zero, so the half is added or taken off by sign. setValue() keeps the
  // result in range, and its signal moves the page through scrollPage().
  if (shift != 0) VScroll1->setValue(VScroll1->value() + int(shift * twipsPerPixel + (shift > 0 ? 0.5 : -0.5)));
}

void frmmmpi6::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  body_->setGeometry(rect());
  ApplyLayout(layout_, body_);
  // The offset depends on the frame's new height, but the bar's value has not changed and sends no
  // signal, so the page is placed from here.
  scrollPage(VScroll1->value());
}

bool frmmmpi6::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Wheel && (watched == Picture1[0] || watched == Picture1[1])) {
    // An unhandled wheel event climbs to parent widgets, not to a sibling such as the bar, so it
    // is handed over here; returning true keeps it from being handled twice.
    QCoreApplication::sendEvent(VScroll1, event);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void frmmmpi6::save() {
  Report::RecordTexts texts;
  texts.name = Text1[0]->text();
  texts.sex = Text2[0]->text();
  texts.age = Text1[1]->text();
  texts.education = Text2[1]->text();
  texts.occupation = Text1[2]->text();
  texts.nation = Text1[3]->text();
  texts.test_date = Text1[4]->text();
  texts.source = Text2[2]->text();
  texts.address = Text1[5]->text();
  // The table could not be opened with the report (the store was out of reach): once more now.
  if (QString why; !user_.isOpen() &&
                   !user_.openForAppend(Db::open(DataFolder::recordsDb(), Db::Kind::Ours, &why), QStringLiteral("user"), &why)) {
    Dialogs::message(this, Report::saveFailedText(why));
    return;
  }
  // A record from a paper sheet is stored with the link to its two passes, or not at all.
  QSqlDatabase db = user_.database();
  const bool linked = paperSheet_ != 0 && db.isValid();
  QString why;
  if (QSqlError refused; linked && !Db::begin(db, &refused)) {
    Dialogs::message(this, Report::saveFailedText(Db::failureText(db, Db::describe(refused))));
    return;
  }
  bool saved = Report::SaveRecord(user_, texts, test_, &why);
  if (linked) {
    saved = saved && PaperStore::attachRecord(db, paperSheet_, user_.lastInsertId().toLongLong(), &why) && db.commit();
    if (!saved) db.rollback();
  }
  if (!saved) {
    Dialogs::message(this, Report::saveFailedText(why));
    return;
  }
  paperSheet_ = 0;
  saved_ = true;
  TestSession::endFor(test_);
  // Printed from here on, the report is a stored record's.
  test_.record_id = CurrentTest().record_id = user_.lastInsertId().toLongLong();
  Dialogs::message(this, Report::saveSucceededText());
  Command1->setEnabled(false);
}

void frmmmpi6::print() {
  view_.analysis = RichTextBox1->toPlainText();
  ReportView().analysis = view_.analysis;
  openPrintPreview(test_, view_);
  // The result lives on in the preview, to be printed: the window closes without the question.
  printing_ = true;
  close();
  printing_ = false;
}

void frmmmpi6::exit() {
  WindowRegistry::bringMainToFront();
  close();
}

void frmmmpi6::closeEvent(QCloseEvent* event) {
  // A new result not saved (never, or the save failed) is not closed without a question, whichever
  // way the window is closed: Esc, 退出, the close box.
  if (unsaved() && !printing_ && !Dialogs::confirm(this, QStringLiteral("当前报告尚未保存，是否放弃？"))) {
    event->ignore();
    return;
  }
  user_.close();
  QWidget::closeEvent(event);
}
