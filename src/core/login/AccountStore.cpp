// The accounts table, the Argon2id hashes and the login rules.
#include "core/login/AccountStore.h"

#include "core/audit/Audit.h"
#include "core/base/Clock.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/Schema.h"

#include <sodium.h>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

namespace Accounts {
namespace {
bool g_hasAccounts = false;
bool g_loginOff = false;

const QString kLoginKey = QStringLiteral("login");
const QString kWrong = QStringLiteral("用户名或密码不正确。");

QString table() { return Db::quoteIdent(Schema::kAccountsTable); }
QString timeText(const QDateTime& t) { return t.toUTC().toString(Qt::ISODateWithMs); }
QDateTime timeFrom(const QVariant& v) {
  QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
  if (!t.isValid()) t = QDateTime::fromString(v.toString(), Qt::ISODate);
  t.setTimeSpec(Qt::UTC);
  return t;
}

void updateInUse() { setInUse(g_hasAccounts && !g_loginOff); }

QSqlDatabase store(QString* error) {
  QString why;
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours, &why);
  if (!db.isValid() && error) *error = why;
  return db;
}

bool failed(QString* error, const QString& text) {
  if (error) *error = text;
  return false;
}

bool storeFailed(QString* error, const QSqlDatabase& db, const QSqlError& e) {
  return failed(error, QStringLiteral("账户未能保存：%1").arg(Db::failureText(db, e.text())));
}

bool sodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The Argon2id hash in libsodium's text form; "" when libsodium could not make one (out of memory).
QByteArray hashOf(const QString& password) {
  if (!sodiumReady()) return {};
  QByteArray plain = password.toUtf8();
  char out[crypto_pwhash_STRBYTES];
  const int r = crypto_pwhash_str_alg(out, plain.constData(), static_cast<unsigned long long>(plain.size()),
                                      crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                                      crypto_pwhash_ALG_ARGON2ID13);
  sodium_memzero(plain.data(), static_cast<size_t>(plain.size()));
  if (r != 0) return {};
  return QByteArray(out);
}

bool matches(const QString& hash, const QString& password) {
  if (!sodiumReady()) return false;
  const QByteArray h = hash.toLatin1();
  QByteArray plain = password.toUtf8();
  const bool ok =
      crypto_pwhash_str_verify(h.constData(), plain.constData(), static_cast<unsigned long long>(plain.size())) == 0;
  sodium_memzero(plain.data(), static_cast<size_t>(plain.size()));
  return ok;
}

Account fromRow(const QSqlQuery& q) {
  Account a;
  a.name = q.value(0).toString();
  if (!roleFromName(q.value(1).toString(), &a.role)) a.role = Role::Clerk;  // an unknown role gets the least
  a.disabled = q.value(2).toInt() != 0;
  a.failures = q.value(3).toInt();
  a.lastFailure = timeFrom(q.value(4));
  a.created = timeFrom(q.value(5));
  return a;
}

const QString kColumns = QStringLiteral("\"name\", \"role\", \"disabled\", \"failures\", \"failed_at\", \"created\"");

// The account and its hash; nothing when there is no such account (or the store failed: *error).
std::optional<std::pair<Account, QString>> find(QSqlDatabase& db, const QString& name, QString* error) {
  QSqlQuery q(db);
  q.prepare(QStringLiteral("SELECT %1, \"hash\" FROM %2 WHERE \"name\" = ?").arg(kColumns, table()));
  q.addBindValue(name);
  if (!q.exec()) {
    storeFailed(error, db, q.lastError());
    return std::nullopt;
  }
  if (!q.next()) return std::nullopt;
  return std::pair{fromRow(q), q.value(6).toString()};
}

bool permitted(Right right, QString* error) {
  if (allows(current().role, right)) return true;
  return failed(error, refusal(current().role, right));
}

// The change was stored; the audit row is its record, and a message says plainly when it is missing.
bool audited(const QString& detail, QString* error) {
  QString why;
  if (Audit::record(Audit::Action::AccountChange, {}, detail, &why)) return true;
  return failed(error, QStringLiteral("%1：已保存，但审计记录未能写入。%2").arg(detail, why));
}

enum class Check { Right, Wrong, Disabled, Waiting, StoreFailed };

// Checks the password against the account, counting a wrong one and refusing every try during a wait
// (the password is then not even looked at, so waiting is the only way on).
Check check(const QString& name, const QString& password, Account* account, QString* message) {
  QString error;
  QSqlDatabase db = store(&error);
  if (!db.isValid()) return failed(message, error), Check::StoreFailed;
  const auto found = find(db, name, &error);
  if (!found) {
    if (!error.isEmpty()) return failed(message, error), Check::StoreFailed;
    // A name that is no account's takes as long to refuse as a wrong password: the time gives no name away.
    static const QString stand = QString::fromLatin1(hashOf(QStringLiteral("no account has this password")));
    matches(stand, password);
    failed(message, kWrong);
    return Check::Wrong;
  }
  const auto& [a, hash] = *found;
  if (account) *account = a;
  if (const int wait = secondsToWait(a.failures, a.lastFailure); wait > 0) {
    failed(message, QStringLiteral("密码已连续输错 %1 次，请等 %2 秒后再试。").arg(a.failures).arg(wait));
    return Check::Waiting;
  }
  QSqlQuery q(db);
  if (!matches(hash, password)) {
    q.prepare(QStringLiteral("UPDATE %1 SET \"failures\" = \"failures\" + 1, \"failed_at\" = ? WHERE \"name\" = ?")
                  .arg(table()));
    q.addBindValue(timeText(Clock::now()));
    q.addBindValue(name);
    q.exec();
    const int failures = a.failures + 1;
    if (failures >= kFreeTries)
      failed(message, QStringLiteral("密码已连续输错 %1 次，请等 %2 秒后再试。")
                          .arg(failures)
                          .arg(secondsToWait(failures, Clock::now())));
    else
      failed(message, kWrong);
    return Check::Wrong;
  }
  if (a.failures > 0) {
    q.prepare(QStringLiteral("UPDATE %1 SET \"failures\" = 0, \"failed_at\" = NULL WHERE \"name\" = ?").arg(table()));
    q.addBindValue(name);
    q.exec();
  }
  if (a.disabled) {
    failed(message, QStringLiteral("账户 %1 已停用，请与管理员联系。").arg(name));
    return Check::Disabled;
  }
  return Check::Right;
}

void auditFailure(const QString& name, Check outcome) {
  const QString why = outcome == Check::Disabled  ? QStringLiteral("账户已停用")
                      : outcome == Check::Waiting ? QStringLiteral("输错次数过多，等待中")
                                                  : QStringLiteral("用户名或密码不正确");
  Audit::record(Audit::Action::LoginFailed, {}, QStringLiteral("用户名 %1：%2").arg(name, why));
}

// Changes one account with a statement that names it last; false when there is no such account.
bool changeOne(const QString& sql, const QVariantList& values, const QString& name, QString* error) {
  QSqlDatabase db = store(error);
  if (!db.isValid()) return false;
  QSqlQuery q(db);
  q.prepare(sql);
  for (const QVariant& v : values) q.addBindValue(v);
  q.addBindValue(name);
  if (!q.exec()) return storeFailed(error, db, q.lastError());
  if (q.numRowsAffected() != 1) return failed(error, QStringLiteral("没有名为 %1 的账户。").arg(name));
  return true;
}

bool passwordAcceptable(const QString& password, QString* error) {
  const QString fault = passwordFault(password);
  return fault.isEmpty() || failed(error, fault);
}

// True when another enabled administrator than `name` exists.
bool anotherAdministrator(const QString& name, QString* error, bool* ok) {
  *ok = false;
  QSqlDatabase db = store(error);
  if (!db.isValid()) return false;
  QSqlQuery q(db);
  q.prepare(
      QStringLiteral("SELECT count(*) FROM %1 WHERE \"role\" = ? AND \"disabled\" = 0 AND \"name\" <> ?").arg(table()));
  q.addBindValue(roleName(Role::Administrator));
  q.addBindValue(name);
  if (!q.exec() || !q.next()) return storeFailed(error, db, q.lastError());
  *ok = true;
  return q.value(0).toInt() > 0;
}
}  // namespace

bool loadState(QString* error) {
  QSqlDatabase db = store(error);
  if (!db.isValid()) return false;
  QSqlQuery q(db);
  if (!q.exec(QStringLiteral("SELECT count(*) FROM %1").arg(table())) || !q.next())
    return failed(error, QStringLiteral("无法读取账户：%1").arg(Db::failureText(db, q.lastError().text())));
  g_hasAccounts = q.value(0).toInt() > 0;
  g_loginOff = Schema::meta(db, kLoginKey) == QLatin1String("off");
  updateInUse();
  return true;
}

bool hasAccounts() { return g_hasAccounts; }
bool loginOff() { return g_loginOff; }

std::optional<QList<Account>> list(QString* error) {
  QSqlDatabase db = store(error);
  if (!db.isValid()) return std::nullopt;
  QSqlQuery q(db);
  if (!q.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY \"name\"").arg(kColumns, table()))) {
    failed(error, QStringLiteral("无法读取账户：%1").arg(Db::failureText(db, q.lastError().text())));
    return std::nullopt;
  }
  QList<Account> out;
  while (q.next()) out.append(fromRow(q));
  return out;
}

QString nameFault(const QString& name) {
  if (name.trimmed().isEmpty()) return QStringLiteral("请输入用户名。");
  if (name != name.trimmed()) return QStringLiteral("用户名的前后不能有空格。");
  if (name.size() > kMaxNameLength) return QStringLiteral("用户名最多 %1 个字。").arg(kMaxNameLength);
  for (const QChar c : name)
    if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
      return QStringLiteral("用户名中不能有控制字符。");
  return {};
}

QString passwordFault(const QString& password) {
  if (password.size() < kMinPasswordLength) return QStringLiteral("密码至少 %1 个字符。").arg(kMinPasswordLength);
  return {};
}

int secondsToWait(int failures, const QDateTime& last) {
  if (failures < kFreeTries || !last.isValid()) return 0;
  const int steps = std::min(failures - kFreeTries, 5);
  const qint64 wait = std::min<qint64>(qint64(30) << steps, 15 * 60);
  const qint64 passed = last.secsTo(Clock::now());
  return passed < 0 ? int(wait) : int(std::max<qint64>(0, wait - passed));
}

bool createAdministrator(const QString& name, const QString& password, QString* error) {
  if (const QString fault = nameFault(name); !fault.isEmpty()) return failed(error, fault);
  if (!passwordAcceptable(password, error)) return false;
  const QByteArray hash = hashOf(password);
  if (hash.isEmpty()) return failed(error, QStringLiteral("无法计算密码的散列值（内存不足）。"));
  QSqlDatabase db = store(error);
  if (!db.isValid()) return false;
  if (!db.transaction()) return storeFailed(error, db, db.lastError());
  QSqlQuery q(db);
  // Two seats of one server answering the first start at once: only one administrator is made.
  if (Db::isServer(db) && !q.exec(QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(table()))) {
    const QSqlError e = q.lastError();
    db.rollback();
    return storeFailed(error, db, e);
  }
  if (!q.exec(QStringLiteral("SELECT count(*) FROM %1").arg(table())) || !q.next()) {
    const QSqlError e = q.lastError();
    db.rollback();
    return storeFailed(error, db, e);
  }
  if (q.value(0).toInt() > 0) {
    db.rollback();
    g_hasAccounts = true;
    updateInUse();
    return failed(error, QStringLiteral("已经有账户了，请用已有的账户登录。"));
  }
  q.prepare(QStringLiteral("INSERT INTO %1 (\"name\", \"role\", \"hash\", \"disabled\", \"failures\", \"created\") "
                           "VALUES (?, ?, ?, 0, 0, ?)")
                .arg(table()));
  q.addBindValue(name);
  q.addBindValue(roleName(Role::Administrator));
  q.addBindValue(QString::fromLatin1(hash));
  q.addBindValue(timeText(Clock::now()));
  bool ok = q.exec();
  QString why;
  ok = ok && Schema::setMeta(db, kLoginKey, QStringLiteral("on"), &why);
  if (!ok || !db.commit()) {
    const QSqlError e = q.lastError().isValid() ? q.lastError() : db.lastError();
    db.rollback();
    return why.isEmpty() ? storeFailed(error, db, e) : failed(error, why);
  }
  g_hasAccounts = true;
  g_loginOff = false;
  updateInUse();
  setCurrent({name, Role::Administrator});
  Audit::record(Audit::Action::Login, {}, QStringLiteral("建立第一个管理员账户"));
  return audited(QStringLiteral("建立管理员账户 %1").arg(name), error);
}

bool logIn(const QString& name, const QString& password, QString* message) {
  Account a;
  const Check outcome = check(name, password, &a, message);
  if (outcome == Check::StoreFailed) return false;
  if (outcome != Check::Right) {
    auditFailure(name, outcome);
    return false;
  }
  setCurrent({a.name, a.role});
  Audit::record(Audit::Action::Login);
  return true;
}

void logOut() {
  if (!current().name.isEmpty()) Audit::record(Audit::Action::Logout);
  setCurrent({QString(), Role::Clerk});
}

void lock() {
  if (inUse()) Audit::record(Audit::Action::Lock);
}

bool unlock(const QString& name, const QString& password, QString* message) {
  if (!confirmOperator(name, password, message)) return false;
  QString error;
  if (name != current().name) {
    QSqlDatabase db = store(&error);
    const auto found = db.isValid() ? find(db, name, &error) : std::nullopt;
    if (!found) return failed(message, error.isEmpty() ? kWrong : error);
    setCurrent({found->first.name, found->first.role});
  }
  Audit::record(Audit::Action::Login, {}, QStringLiteral("解锁"));
  return true;
}

bool confirmOperator(const QString& name, const QString& password, QString* message) {
  Account a;
  const Check outcome = check(name, password, &a, message);
  if (outcome == Check::StoreFailed) return false;
  if (outcome == Check::Right && name != current().name && a.role != Role::Administrator) {
    failed(message, QStringLiteral("只有当前操作员（%1）或管理员的密码可以用在这里。").arg(current().name));
    Audit::record(Audit::Action::LoginFailed, {}, QStringLiteral("用户名 %1：不是当前操作员或管理员").arg(name));
    return false;
  }
  if (outcome != Check::Right) {
    auditFailure(name, outcome);
    return false;
  }
  return true;
}

bool addAccount(const QString& name, Role role, const QString& password, QString* error) {
  if (!permitted(Right::ManageAccounts, error)) return false;
  if (const QString fault = nameFault(name); !fault.isEmpty()) return failed(error, fault);
  if (!passwordAcceptable(password, error)) return false;
  QSqlDatabase db = store(error);
  if (!db.isValid()) return false;
  if (find(db, name, error)) return failed(error, QStringLiteral("已经有名为 %1 的账户。").arg(name));
  const QByteArray hash = hashOf(password);
  if (hash.isEmpty()) return failed(error, QStringLiteral("无法计算密码的散列值（内存不足）。"));
  QSqlQuery q(db);
  q.prepare(QStringLiteral("INSERT INTO %1 (\"name\", \"role\", \"hash\", \"disabled\", \"failures\", \"created\") "
                           "VALUES (?, ?, ?, 0, 0, ?)")
                .arg(table()));
  q.addBindValue(name);
  q.addBindValue(roleName(role));
  q.addBindValue(QString::fromLatin1(hash));
  q.addBindValue(timeText(Clock::now()));
  if (!q.exec()) return storeFailed(error, db, q.lastError());
  g_hasAccounts = true;
  updateInUse();
  return audited(QStringLiteral("添加账户 %1（%2）").arg(name, roleName(role)), error);
}

namespace {

// Whether name is the one enabled administrator (so it must stay one); false when the store could not say.
bool onlyAdministrator(const QString& name, bool* last, QString* error) {
  bool ok = false;
  const bool other = anotherAdministrator(name, error, &ok);
  if (!ok) return false;
  QSqlDatabase db = store(error);
  const auto found = find(db, name, error);
  *last = found && found->first.role == Role::Administrator && !found->first.disabled && !other;
  return true;
}

}  // namespace

bool setDisabled(const QString& name, bool disabled, QString* error) {
  if (!permitted(Right::ManageAccounts, error)) return false;
  if (disabled && name == current().name) return failed(error, QStringLiteral("不能停用正在使用的账户。"));
  if (disabled) {
    bool last = false;
    if (!onlyAdministrator(name, &last, error)) return false;
    if (last) return failed(error, QStringLiteral("%1 是唯一可用的管理员账户，不能停用。").arg(name));
  }
  if (!changeOne(QStringLiteral("UPDATE %1 SET \"disabled\" = ? WHERE \"name\" = ?").arg(table()), {disabled ? 1 : 0},
                 name, error))
    return false;
  return audited((disabled ? QStringLiteral("停用账户 %1") : QStringLiteral("启用账户 %1")).arg(name), error);
}

bool resetPassword(const QString& name, const QString& password, QString* error) {
  if (!permitted(Right::ManageAccounts, error)) return false;
  if (!passwordAcceptable(password, error)) return false;
  const QByteArray hash = hashOf(password);
  if (hash.isEmpty()) return failed(error, QStringLiteral("无法计算密码的散列值（内存不足）。"));
  // A new password also ends the wait of an account that was tried too often.
  if (!changeOne(QStringLiteral("UPDATE %1 SET \"hash\" = ?, \"failures\" = 0, \"failed_at\" = NULL WHERE \"name\" = ?")
                     .arg(table()),
                 {QString::fromLatin1(hash)}, name, error))
    return false;
  return audited(QStringLiteral("重设账户 %1 的密码").arg(name), error);
}

bool changeRole(const QString& name, Role role, QString* error) {
  if (!permitted(Right::ManageAccounts, error)) return false;
  if (name == current().name) return failed(error, QStringLiteral("不能更改自己的角色。"));
  if (role != Role::Administrator) {
    bool last = false;
    if (!onlyAdministrator(name, &last, error)) return false;
    if (last) return failed(error, QStringLiteral("%1 是唯一可用的管理员账户，不能改为其他角色。").arg(name));
  }
  if (!changeOne(QStringLiteral("UPDATE %1 SET \"role\" = ? WHERE \"name\" = ?").arg(table()), {roleName(role)}, name,
                 error))
    return false;
  return audited(QStringLiteral("账户 %1 的角色改为%2").arg(name, roleName(role)), error);
}

bool setLoginOff(bool off, QString* error) {
  if (!permitted(Right::ManageAccounts, error)) return false;
  if (!g_hasAccounts && !off) return failed(error, QStringLiteral("还没有账户，无法开启登录。"));
  QSqlDatabase db = store(error);
  if (!db.isValid()) return false;
  if (!Schema::setMeta(db, kLoginKey, off ? QStringLiteral("off") : QStringLiteral("on"), error)) return false;
  // The choice is recorded by the operator who made it, before the seat becomes unnamed.
  const bool recorded = audited(off ? QStringLiteral("关闭登录") : QStringLiteral("开启登录"), error);
  g_loginOff = off;
  updateInUse();
  if (off) setCurrent({});
  return recorded;
}

bool changeOwnPassword(const QString& oldPassword, const QString& newPassword, QString* error) {
  const QString name = current().name;
  if (name.isEmpty()) return failed(error, QStringLiteral("没有登录的操作员，无法修改密码。"));
  if (!passwordAcceptable(newPassword, error)) return false;
  QString message;
  const Check outcome = check(name, oldPassword, nullptr, &message);
  if (outcome != Check::Right) {
    if (outcome != Check::StoreFailed) auditFailure(name, outcome);
    return failed(error, outcome == Check::Wrong ? QStringLiteral("原密码不正确。") : message);
  }
  const QByteArray hash = hashOf(newPassword);
  if (hash.isEmpty()) return failed(error, QStringLiteral("无法计算密码的散列值（内存不足）。"));
  if (!changeOne(QStringLiteral("UPDATE %1 SET \"hash\" = ? WHERE \"name\" = ?").arg(table()),
                 {QString::fromLatin1(hash)}, name, error))
    return false;
  return audited(QStringLiteral("修改自己的密码"), error);
}

}  // namespace Accounts
