// Item window: presents the 399 items one at a time and records each answer as it is given.
#include "gui/session/frmmmpi1.h"

#include "core/audit/Audit.h"
#include "core/base/AccessSettings.h"
#include "core/print/Fonts.h"
#include "core/scoring/ScoreTest.h"
#include "core/session/CurrentTest.h"
#include "core/session/SubjectLock.h"
#include "core/session/TestSession.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "gui/kit/Controls.h"
#include "gui/kit/Dialogs.h"
#include "gui/kit/HighContrast.h"
#include "gui/kit/LockHold.h"
#include "gui/kit/OperatorGate.h"
#include "gui/kit/Speech.h"
#include "gui/report/Commands.h"

#include <utility>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

namespace {
QLabel* label(QWidget* parent, const char* name, const QString& text, const QFont& font, const QColor& color,
              QRect place) {
  return makeLabel(parent, name, text, font, place, color);
}

QPushButton* button(QWidget* parent, const char* name, const QString& text, QRect place) {
  QPushButton* b = makeButton(parent, name, text, place);
  b->setFont(Fonts::song(10.5));
  // Enter presses the button that has the focus, as Space does.
  b->setAutoDefault(true);
  return b;
}

// Empties keys of every item in one statement, so that the blank sheet is one durable write.
bool emptyAnswerSheet(QString* error) {
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours, error);
  if (!db.isValid()) return false;
  QSqlQuery q(db);
  if (!q.exec(QStringLiteral("UPDATE \"Achievement\" SET \"keys\" = ''"))) {
    if (error) *error = QStringLiteral("无法清空答卷：%1").arg(Db::describe(q.lastError()));
    return false;
  }
  return true;
}

// The instructions and personal-data windows, found by their class or form name.
void closeTestChain() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    const QLatin1String cls(w->metaObject()->className());
    for (const char* form : {"frmmmpi3", "frmmmpiConsent", "frmmmpi4"})
      if (cls == QLatin1String(form) || w->objectName() == QLatin1String(form)) w->close();
  }
}
}  // namespace

namespace {
bool g_resumeNext = false;
}

void frmmmpi1::resumeNextOpening() { g_resumeNext = true; }

frmmmpi1::frmmmpi1() {
  setObjectName(QStringLiteral("frmmmpi1"));
  setWindowTitle(QStringLiteral("明尼苏达多相人格测定（MMPI）主窗体"));
  locked_ = SubjectLock::locked();
  if (locked_) {
    // No title bar and so no close box; a close from the window manager (Alt+F4) comes as a close
    // event, which asks for the operator's password. Every other window of the program is blocked.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setWindowModality(Qt::ApplicationModal);
    cover_ = new LockHold(this);
  } else {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
  }
  QPalette grey = palette();
  grey.setColor(QPalette::Window, Fonts::bgr(0x00E0E0E0));
  setPalette(grey);
  setAutoFillBackground(true);
  resize(twips(7410), twips(5115));
  // The controls sit on a page filling the client area, so that their proportions are taken and
  // applied against the same size whether or not the window manager has framed the window yet.
  page_ = new QWidget(this);
  page_->setObjectName(QStringLiteral("page"));
  page_->setGeometry(rect());

  Label2 = label(page_, "Label2", QStringLiteral("明尼苏达多相人格测试"), Fonts::kai(15.75, true), QColor(0, 0, 128),
                 twipsRect(2400, 360, 3495, 375));
  Frame1 = new QGroupBox(QStringLiteral("开始测试"), page_);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  Frame1->setGeometry(twipsRect(720, 960, 6015, 2655));
  QPalette blue = Frame1->palette();
  blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
  Frame1->setPalette(blue);

  Label1[2] = label(Frame1, "Label1_2", QStringLiteral("题号"), Fonts::song(10.5), QColor(255, 0, 255),
                    twipsRect(120, 360, 375, 375));
  Label1[2]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label1[0] = label(Frame1, "Label1_0", QStringLiteral("题目"), Fonts::kai(12), QColor(0, 0, 255),
                    twipsRect(480, 360, 4815, 735));
  Label1[0]->setWordWrap(true);
  Label1[0]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label1[1] = label(Frame1, "Label1_1", QStringLiteral("答案"), Fonts::kai(12), QColor(0, 0, 0),
                    twipsRect(5400, 360, 495, 615));
  Label1[1]->setAlignment(Qt::AlignCenter);
  Label1[1]->setAutoFillBackground(true);
  QPalette light = Label1[1]->palette();
  light.setColor(QPalette::Window, Fonts::bgr(0x00C0C0C0));
  Label1[1]->setPalette(light);
  Command1 = button(Frame1, "Command1", QStringLiteral("是"), twipsRect(2280, 1800, 735, 375));
  Command2 = button(Frame1, "Command2", QStringLiteral("否"), twipsRect(4200, 1800, 735, 375));

  Command3 = button(page_, "Command3", QStringLiteral("上一题"), twipsRect(1800, 4080, 855, 375));
  Command4 = button(page_, "Command4", QStringLiteral("下一题"), twipsRect(2640, 4080, 855, 375));
  Command5 = button(page_, "Command5", QStringLiteral("完  成"), twipsRect(3720, 4080, 855, 375));
  Command6 = button(page_, "Command6", QStringLiteral("退  出"), twipsRect(4560, 4080, 855, 375));
  Command7 = button(page_, "Command7", QStringLiteral("朗  读"), twipsRect(720, 4080, 855, 375));
  auto showMute = [this] {
    const QString mute = Speech::unavailableReason();
    Command7->setEnabled(mute.isEmpty());
    Command7->setToolTip(mute.isEmpty() ? QStringLiteral("朗读这道题（键 3）") : mute);
  };
  showMute();
  connect(&Speech::notifier(), &Speech::Notifier::changed, this, showMute);

  LabelDemo = label(page_, "LabelDemo", QStringLiteral("演示数据：题目为本程序自编的示例，不是正式量表"),
                    Fonts::song(9), QColor(192, 0, 0), twipsRect(720, 4560, 6015, 300));
  LabelDemo->setAlignment(Qt::AlignCenter);
  LabelDemo->setVisible(DataFolder::demoDataSet());

  LabelDone = label(page_, "LabelDone", QStringLiteral("测试已完成，请通知工作人员。"), Fonts::kai(18, true),
                    QColor(0, 0, 128), twipsRect(720, 960, 6015, 2655));
  LabelDone->setAlignment(Qt::AlignCenter);
  LabelDone->setWordWrap(true);
  LabelDone->hide();
  Command8 = button(page_, "Command8", QStringLiteral("查看报告"), twipsRect(3000, 4080, 1455, 375));
  Command8->setToolTip(QStringLiteral("工作人员输入密码后打开报告"));
  Command8->hide();

  connect(Command1, &QPushButton::clicked, this, [this] { RecordAnswer(QStringLiteral("是")); });
  connect(Command2, &QPushButton::clicked, this, [this] { RecordAnswer(QStringLiteral("否")); });
  connect(Command3, &QPushButton::clicked, this, &frmmmpi1::previousItem);
  connect(Command4, &QPushButton::clicked, this, &frmmmpi1::nextItem);
  connect(Command5, &QPushButton::clicked, this, &frmmmpi1::finish);
  connect(Command6, &QPushButton::clicked, this, &frmmmpi1::quit);
  connect(Command7, &QPushButton::clicked, this, &frmmmpi1::readAloud);
  connect(Command8, &QPushButton::clicked, this, &frmmmpi1::openReportForOperator);

  if (AccessSettings::highContrast()) HighContrast::apply(this);
  CenterForm(this);
  CaptureLayout(layout_, page_);
  captured_ = true;
  applyPrint();

  const bool resuming = std::exchange(g_resumeNext, false);
  QString error;
  // A new test empties the sheet and records its subject, so that a crash can be resumed from here on.
  const bool sheetReady = resuming || (emptyAnswerSheet(&error) && TestSession::begin(CurrentTest(), &error));
  if (!sheetReady || !items_.open(DataFolder::recordsDb(), QStringLiteral("Achievement"), &error)) {
    for (QPushButton* b : {Command1, Command2, Command3, Command4, Command5}) b->setEnabled(false);
    Dialogs::message(this, error, {}, Dialogs::Icon::Warning);
    QTimer::singleShot(0, this, &QWidget::close);
    return;
  }
  inProgress_ = true;
  items_.moveFirst();
  if (resuming) items_.findFirst(QStringLiteral("ID"), TestSession::firstUnanswered());
  showItem();
  // The window sees every key press first, whichever of its controls has the focus.
  qApp->installEventFilter(this);
}

frmmmpi1::~frmmmpi1() { Speech::stop(); }

void frmmmpi1::applyPrint() {
  const AccessSettings::Print print = AccessSettings::itemPrint();
  if (print != AccessSettings::Print::Design) {
    for (QWidget* w : page_->findChildren<QWidget*>()) designFonts_.append({w, w->font()});
    scaleFonts_ = true;
  }
  // The locked window covers the whole screen whatever the print; its page has the size the
  // print sets, as the window would unlocked, so that large print enlarges it here too.
  if (locked_ && print != AccessSettings::Print::FullScreen)
    pageFactor_ = print == AccessSettings::Print::Design ? 1 : AccessSettings::printFactor(print);
  if (locked_ || print == AccessSettings::Print::FullScreen) {
    setWindowState(windowState() | Qt::WindowFullScreen);
    if (QScreen* s = screen()) setGeometry(s->geometry());
  } else if (print != AccessSettings::Print::Design) {
    resize(size() * AccessSettings::printFactor(print));
    CenterForm(this);
  }
}

QRect frmmmpi1::pageRect() const {
  if (pageFactor_ <= 0) return rect();
  QSize page = QSize(twips(7410), twips(5115)) * pageFactor_;
  if (page.width() > width() || page.height() > height()) page.scale(size(), Qt::KeepAspectRatio);
  return QRect(QPoint((width() - page.width()) / 2, (height() - page.height()) / 2), page);
}

double frmmmpi1::fontScale() const {
  if (!scaleFonts_) return 1;
  return std::min(page_->width() / double(twips(7410)), page_->height() / double(twips(5115)));
}

bool frmmmpi1::reachable(QWidget* window) const {
  if (!window) return false;
  for (QWidget* w = window; w; w = w->parentWidget())
    if (w == this) return true;
  // A dialog shown over the lock, such as the one asking for the operator's password; Qt's own
  // modality keeps any older one blocked.
  return window->isModal();
}

bool frmmmpi1::outsideLock(QObject* watched, QEvent* event) const {
  auto windowOf = [](QObject* o) { return o && o->isWidgetType() ? static_cast<QWidget*>(o)->window() : nullptr; };
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::DragEnter:
    case QEvent::Drop:
      // Events at the level of the window system are Qt's modality's; these reach widgets directly.
      return watched->isWidgetType() && !reachable(windowOf(watched));
    case QEvent::Shortcut: {
      // A shortcut of another window, even one that works application-wide, does nothing.
      if (auto* a = qobject_cast<QAction*>(watched)) {
        for (QObject* o : a->associatedObjects())
          if (reachable(windowOf(o))) return false;
        return true;
      }
      if (auto* s = qobject_cast<QShortcut*>(watched)) return !reachable(windowOf(s->parent()));
      return watched->isWidgetType() && !reachable(windowOf(watched));
    }
    case QEvent::Close:
      // Another window closed by the window manager (Qt's modality refuses it too); the program may
      // still close its own windows, as the personal-data window does once the test has begun.
      return event->spontaneous() && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow() &&
             !reachable(static_cast<QWidget*>(watched));
    default:
      return false;
  }
}

bool frmmmpi1::eventFilter(QObject* watched, QEvent* event) {
  if (locked_ && !released_) {
    if (outsideLock(watched, event)) {
      event->ignore();  // a close refused, not done
      return true;
    }
    // Another window of the program activated (Alt+Tab, a click on the task bar): back to the test.
    if (event->type() == QEvent::WindowActivate && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow() && !reachable(static_cast<QWidget*>(watched)))
      QTimer::singleShot(0, this, [this] {
        if (isVisible() && !released_) {
          raise();
          activateWindow();
        }
      });
  }
  if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
    auto* w = static_cast<QWidget*>(watched);
    // A key event climbs from the focused control to its parents; act on its first delivery only.
    QWidget* first = QApplication::focusWidget();
    if (!first || first->window() != this) first = this;
    if (w == first && w->window() == this && isEnabled()) {
      const QString text = static_cast<QKeyEvent*>(event)->text();
      if (text == QLatin1String("1") && Command1->isEnabled())
        Command1->click();
      else if (text == QLatin1String("2") && Command2->isEnabled())
        Command2->click();
      else if (text == QLatin1String("3") && Command7->isEnabled())
        Command7->click();
    }
  }
  return false;  // the key still reaches the control
}

void frmmmpi1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!captured_) return;
  page_->setGeometry(pageRect());
  ApplyLayout(layout_, page_);
  if (scaleFonts_) {
    const double scale = fontScale();
    for (auto& [w, font] : designFonts_) {
      QFont f = font;
      f.setPointSizeF(font.pointSizeF() * scale);
      w->setFont(f);
    }
  }
  fitItemText();
}

void frmmmpi1::showItem() {
  Label1[0]->setText(items_.text(QStringLiteral("Question")));
  fitItemText();
  Label1[2]->setText(items_.text(QStringLiteral("ID")));
  Label1[1]->setText(items_.text(QStringLiteral("keys")));
  // Reading the item as it is shown; the next item cuts off what is still being read.
  if (AccessSettings::readEveryItem())
    readAloud();
  else
    Speech::stop();
}

void frmmmpi1::readAloud() {
  if (!Command7->isEnabled()) return;
  Speech::say(Label1[0]->text());
}

void frmmmpi1::fitItemText() {
  // An item too long for its box at the design size is set smaller rather than cut off.
  const double kDesign = 12 * fontScale(), kSmallest = 7;
  QLabel* box = Label1[0];
  const QRect room = box->contentsRect();
  QFont font = Fonts::kai(kDesign);
  for (double pt = kDesign; pt >= kSmallest; pt -= 0.5) {
    font.setPointSizeF(pt);
    const QRect needed =
        QFontMetrics(font).boundingRect(room, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, box->text());
    if (needed.height() <= room.height() && needed.width() <= room.width()) break;
  }
  if (box->font() != font) box->setFont(font);
}

void frmmmpi1::RecordAnswer(const QString& answer) {
  if (items_.atEnd()) items_.moveLast();
  items_.edit();
  items_.setField(QStringLiteral("keys"), answer);
  QString error;
  if (!items_.update(&error)) {
    // Staying on the item lets the subject answer it again once the store is writable.
    Dialogs::message(this, QStringLiteral("答案未能保存：%1").arg(error), {}, Dialogs::Icon::Warning);
    showItem();
    return;
  }
  items_.moveNext();
  if (items_.atEnd()) items_.moveLast();
  showItem();
}

void frmmmpi1::previousItem() {
  items_.movePrevious();
  if (items_.atStart()) items_.moveFirst();
  showItem();
}

void frmmmpi1::nextItem() {
  items_.moveNext();
  if (items_.atEnd()) items_.moveLast();
  showItem();
}

void frmmmpi1::finish() {
  if (done_) return;
  QString error;
  if (!Scoring::ScoreTest(CurrentTest(), &error)) {
    Dialogs::message(this, error, {}, Dialogs::Icon::Warning);
    return;
  }
  if (SubjectLock::subjectMode()) {
    showDone();
    return;
  }
  leaveForReport();
}

void frmmmpi1::leaveForReport() {
  // The report window is reached once the lock is given up.
  setReleased(true);
  // The counsellor may keep an unsaved report on screen; the test then stays here, answers and all.
  if (!openReportWindow()) {
    setReleased(false);
    return;
  }
  // In subject mode the operator who gave the password reads the subject's report: on the trail.
  if (done_)
    Audit::record(Audit::Action::ReportOpened, {},
                  QStringLiteral("%1的报告（受试者模式，输入操作员密码后打开）").arg(CurrentTest().name));
  // The test stays kept for resuming until the report has stored its record.
  inProgress_ = false;
  close();
}

void frmmmpi1::showDone() {
  done_ = true;
  Speech::stop();
  for (QPushButton* b : {Command1, Command2, Command7}) b->setEnabled(false);
  for (QWidget* w : std::initializer_list<QWidget*>{Frame1, Command3, Command4, Command5, Command6, Command7})
    w->hide();
  LabelDone->show();
  Command8->show();
  Command8->setFocus();
}

void frmmmpi1::openReportForOperator() {
  // The scored test stays in hand until an operator opens its report; the subject sees only the message.
  if (OperatorGate::confirm(this, QStringLiteral("打开受试者的测试报告"))) leaveForReport();
}

bool frmmmpi1::mayLeave() {
  if (!locked_ || released_ || !inProgress_) return true;
  // A refusal leaves the subject where they were, on the same item with every answer kept.
  if (!OperatorGate::confirm(this, QStringLiteral("在完成之前离开测试"))) return false;
  setReleased(true);
  return true;
}

void frmmmpi1::setReleased(bool released) {
  released_ = released;
  if (cover_) cover_->setWanted(!released);
}

void frmmmpi1::quit() {
  if (!mayLeave()) return;
  close();
  closeTestChain();
}

void frmmmpi1::subjectChanged() {
  if (!inProgress_) return;
  QString error;
  if (!TestSession::begin(CurrentTest(), &error)) Dialogs::message(this, error, {}, Dialogs::Icon::Warning);
}

void frmmmpi1::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Minimised or made smaller by the window manager, the locked window fills the screen again.
  const auto shown = [this] {
    return windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
  };
  if (event->type() == QEvent::WindowStateChange && locked_ && !released_ && shown() != Qt::WindowFullScreen)
    QTimer::singleShot(0, this, [this, shown] {
      if (isVisible() && !released_ && shown() != Qt::WindowFullScreen)
        setWindowState((windowState() & Qt::WindowActive) | Qt::WindowFullScreen);
    });
}

void frmmmpi1::closeEvent(QCloseEvent* event) {
  if (!mayLeave()) {
    event->ignore();
    return;
  }
  // Leaving an unfinished test, by 退  出 or by the title bar, keeps it for the next start.
  if (inProgress_) {
    inProgress_ = false;
    Dialogs::message(this, QStringLiteral("本次测试已保留，下次启动时可继续。"), {}, Dialogs::Icon::Information);
  }
  QWidget::closeEvent(event);
}
