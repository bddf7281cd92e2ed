// The operator at this seat as the windows see it: the first start's administrator and the login of
// each start, 注销, the lock after a time without input, and the operator's password asked through
// OperatorGate. With no accounts in use (none yet in a test's store, or login switched off) it asks
// nothing and the program works as it always has.
#pragma once

#include <QObject>

class QTimer;
class QWidget;

namespace Seat {

// At start, after the data folder: the first start's administrator when the store has no account, the
// login window when login is on, nothing when it is off. Left: the operator left with Esc (the program
// then ends); Failed: the store could not be read (said in a message).
enum class Start { SignedIn, Left, Failed };
Start signInAtStart();
// 注销 from the main window: refused with a message while other windows are open; otherwise the
// main window steps aside for the login window. False when the operator then left with Esc.
bool logOutAndIn(QWidget* mainWindow);
// Locks the seat to the login window, every window kept as it is (OperatorGate's lock).
void lock();
// True while the seat is locked.
bool locked();
// Asks the password of the operator signed in here (an administrator's works too), saying why; true
// when it was given. With no accounts in use, true at once (OperatorGate's check).
bool askOperator(QWidget* parent, const QString& why);
// Sets OperatorGate's check and lock and starts watching for input (the idle lock).
void install();
// The idle lock's timer: restarted by every key, click and mouse move; its time is the setting's.
QTimer* idleTimer();

void openAccounts(QWidget* parent = nullptr);        // the account window, for 管理员
void openChangePassword(QWidget* parent = nullptr);  // 修改密码, for the signed-in operator

class Notifier : public QObject {
  Q_OBJECT
 signals:
  void operatorChanged();  // another operator (or none) at the seat: menus follow the new role
  void loginRequired();    // login was switched on: the seat must log in now
};
Notifier* notifier();

}  // namespace Seat
