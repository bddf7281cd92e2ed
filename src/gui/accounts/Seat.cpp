// Sign-in, 注销, the lock and the idle watch of this seat.
#include "gui/accounts/Seat.h"

#include "core/base/Settings.h"
#include "core/login/AccountStore.h"
#include "gui/accounts/FieldDialog.h"
#include "gui/accounts/frmmmpiAccounts.h"
#include "gui/accounts/frmmmpiLogin.h"
#include "gui/kit/Dialogs.h"
#include "gui/kit/LockHold.h"
#include "gui/kit/OperatorGate.h"
#include "gui/kit/RightGuard.h"
#include "gui/kit/WindowRegistry.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace Seat {
namespace {
QPointer<frmmmpiLogin> g_lock;

// Every key, click, wheel turn and mouse move restarts the idle timer.
class IdleWatch : public QObject {
 public:
  IdleWatch() {
    timer.setObjectName(QStringLiteral("IdleLock"));
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, [] { OperatorGate::lock(); });
  }
  void restart() {
    bool ok = false;
    const int minutes = Settings::text(Settings::Key::IdleLockMinutes).toInt(&ok);
    if (!ok || minutes <= 0 || !Accounts::inUse() || locked()) {
      timer.stop();
      return;
    }
    timer.start(minutes * 60 * 1000);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::MouseButtonPress:
      case QEvent::MouseMove:
      case QEvent::Wheel:
      case QEvent::TouchBegin:
        if (timer.isActive()) timer.start();  // the same time again, from now
        break;
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }
  QTimer timer;
};

IdleWatch& idle() {
  static IdleWatch* watch = new IdleWatch();
  return *watch;
}

// Any window of the program but the main window still open.
bool otherWindowsOpen(QWidget* mainWindow) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w == mainWindow || !w->isVisible()) continue;
    const Qt::WindowType type = w->windowType();
    if (type == Qt::Window || type == Qt::Dialog) return true;
  }
  return false;
}
}  // namespace

Notifier* notifier() {
  static Notifier* n = new Notifier();
  return n;
}

Start signInAtStart() {
  QString error;
  if (!Accounts::loadState(&error)) {
    Dialogs::message(nullptr, QStringLiteral("无法读取操作员账户，程序不能启动。\n") + error,
                     QStringLiteral("明尼苏达多相人格测定（MMPI）"), Dialogs::Icon::Critical);
    return Start::Failed;
  }
  if (Accounts::hasAccounts() && Accounts::loginOff()) return Start::SignedIn;
  frmmmpiLogin login(Accounts::hasAccounts() ? frmmmpiLogin::Mode::Login : frmmmpiLogin::Mode::FirstStart);
  return login.exec() == QDialog::Accepted ? Start::SignedIn : Start::Left;
}

bool logOutAndIn(QWidget* mainWindow) {
  if (otherWindowsOpen(mainWindow)) {
    Dialogs::message(mainWindow, QStringLiteral("请先关闭其他窗口，再注销。"), QStringLiteral("注销"),
                     Dialogs::Icon::Information);
    return true;
  }
  Accounts::logOut();
  emit notifier()->operatorChanged();
  if (mainWindow) mainWindow->hide();
  frmmmpiLogin login(frmmmpiLogin::Mode::Login);
  const bool in = login.exec() == QDialog::Accepted;
  if (in && mainWindow) mainWindow->show();
  emit notifier()->operatorChanged();
  idle().restart();
  return in;
}

bool locked() { return !g_lock.isNull(); }

void lock() {
  if (!Accounts::inUse() || locked() || Accounts::current().name.isEmpty()) return;
  idle().timer.stop();
  Accounts::lock();
  auto* w = new frmmmpiLogin(frmmmpiLogin::Mode::Lock);
  w->setAttribute(Qt::WA_DeleteOnClose);
  g_lock = w;
  QObject::connect(w, &QDialog::accepted, w, [] {
    emit notifier()->operatorChanged();
    QTimer::singleShot(0, [] { idle().restart(); });
  });
  new LockHold(w);  // nothing of what the lock keeps open can be seen or reached, nor the lock moved aside
  w->showFullScreen();
  w->raise();
  w->activateWindow();
}

bool askOperator(QWidget* parent, const QString& why) {
  if (!Accounts::inUse()) return true;
  FieldDialog d(parent, QStringLiteral("需要操作员密码"), why + QStringLiteral("\n请当前操作员或管理员输入密码。"),
                {{QStringLiteral("用户名："), false, Accounts::current().name}, {QStringLiteral("密码："), true, {}}});
  d.setWindowFlags(d.windowFlags() | Qt::WindowStaysOnTopHint);
  d.onAccept = [](FieldDialog& f, QString* error) { return Accounts::confirmOperator(f.text(0), f.text(1), error); };
  return d.exec() == QDialog::Accepted;
}

void install() {
  OperatorGate::setCheck(askOperator);
  OperatorGate::setLock(lock);
  qApp->installEventFilter(&idle());
  idle().restart();
  QObject::connect(notifier(), &Notifier::operatorChanged, &idle(), &IdleWatch::restart, Qt::UniqueConnection);
}

QTimer* idleTimer() { return &idle().timer; }

void openAccounts(QWidget* parent) {
  if (!mayDo(Accounts::Right::ManageAccounts, parent)) return;
  WindowRegistry::open<frmmmpiAccounts>();
}

void openChangePassword(QWidget* parent) {
  if (!Accounts::inUse() || Accounts::current().name.isEmpty()) {
    Dialogs::message(parent, QStringLiteral("登录已关闭或没有登录的操作员，没有可以修改的密码。"),
                     QStringLiteral("修改密码"), Dialogs::Icon::Information);
    return;
  }
  FieldDialog d(parent, QStringLiteral("修改密码"),
                QStringLiteral("%1，请输入原密码和新密码（至少 %2 个字符）：")
                    .arg(Accounts::current().name)
                    .arg(Accounts::kMinPasswordLength),
                {{QStringLiteral("原密码："), true, {}},
                 {QStringLiteral("新密码："), true, {}},
                 {QStringLiteral("再输入一次："), true, {}}});
  d.onAccept = [](FieldDialog& f, QString* error) {
    if (f.text(1) != f.text(2)) return *error = QStringLiteral("两次输入的新密码不一致，请重新输入。"), false;
    return Accounts::changeOwnPassword(f.text(0), f.text(1), error);
  };
  if (d.exec() == QDialog::Accepted)
    Dialogs::message(parent, QStringLiteral("密码已修改。"), QStringLiteral("修改密码"), Dialogs::Icon::Information);
}

}  // namespace Seat
