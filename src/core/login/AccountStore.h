// The operator accounts kept in the records store, signing in and out at this seat, and every change
// to the accounts. Each change is refused with a Chinese message when the operator at this seat may not
// make it, and each leaves a row in the audit trail. Passwords are kept only as Argon2id hashes; a
// password is never logged, shown or written anywhere.
#pragma once

#include "core/accounts/Operator.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace Accounts {

inline constexpr int kMinPasswordLength = 8;
inline constexpr int kMaxNameLength = 32;
// Wrong passwords in a row before the next try must wait.
inline constexpr int kFreeTries = 5;

struct Account {
  QString name;
  Role role = Role::Clerk;
  bool disabled = false;
  int failures = 0;       // wrong passwords in a row
  QDateTime lastFailure;  // when the last of them was given
  QDateTime created;
};

// Reads from the store whether it has accounts and whether login is switched off, and sets inUse()
// from them. False with the reason when the store cannot be read.
bool loadState(QString* error);
// As last read (or changed) by this program.
bool hasAccounts();
bool loginOff();

// Every account, by name; nothing with the reason in *error when the store cannot be read.
std::optional<QList<Account>> list(QString* error);

// Why a name or a password cannot be used ("" when it can).
QString nameFault(const QString& name);
QString passwordFault(const QString& password);
// Seconds the next try must still wait after `failures` wrong passwords in a row, the last at `last`:
// none for the first kFreeTries, then 30 s, doubled for each further one, at most 15 minutes.
int secondsToWait(int failures, const QDateTime& last);

// The first account of a store that has none: an administrator, who is then signed in at this seat
// and login is on.
bool createAdministrator(const QString& name, const QString& password, QString* error);

// Signs the operator in at this seat (current() becomes them). False with the reason in *message: a
// wrong name or password (one message for both), a disabled account, a wait after too many wrong
// passwords with the seconds left. Audited as a login or a failed login.
bool logIn(const QString& name, const QString& password, QString* message);
// Signs the operator at this seat out (audited); current() is then an unnamed clerk until the next login.
void logOut();
// The seat locked after a time without input (audited); unlock() lets the operator back in: the one
// signed in, or an administrator who then takes the seat. Audited as a login or a failed login.
void lock();
bool unlock(const QString& name, const QString& password, QString* message);
// The password of the operator at this seat, or of an administrator, given before something the subject
// may not do alone (leaving the test, seeing the report). Wrong passwords count as at login.
bool confirmOperator(const QString& name, const QString& password, QString* message);

// The refusal of something the operator's role may not do (refusal()), put on the trail with what
// was asked ("mmpi-tool stats"); the text to show.
QString refuse(Right right, const QString& asked);

// The Argon2id work this process has done: hashes made and passwords checked against a hash. Every
// try that is not refused for a wait checks exactly one, under a missing name as under an account.
struct HashWork {
  qint64 made = 0;
  qint64 checked = 0;
};
HashWork hashWork();

// The account window's changes; each needs the right to manage accounts.
bool addAccount(const QString& name, Role role, const QString& password, QString* error);
bool setDisabled(const QString& name, bool disabled, QString* error);
bool resetPassword(const QString& name, const QString& password, QString* error);
bool changeRole(const QString& name, Role role, QString* error);
// Switches login off (a single-seat practice: the seat works as an unnamed administrator, nothing
// asked) or on again.
bool setLoginOff(bool off, QString* error);
// The signed-in operator's own password.
bool changeOwnPassword(const QString& oldPassword, const QString& newPassword, QString* error);

}  // namespace Accounts
