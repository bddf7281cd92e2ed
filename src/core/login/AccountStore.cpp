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
  return failed(error, QStringLiteral("账户未能保存：%1").arg(Db::failureText(db, Db::describe(e))));
}

bool sodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

HashWork g_work;

// The Argon2id hash in libsodium's text form; "" when libsodium could not make one (out of memory).
QByteArray hashOf(const QString& password) {
  if (!sodiumReady()) return {};
  ++g_work.made;
  QByteArray plain = password.toUtf8();
  char out[crypto_pwhash_STRBYTES];
  const int r = crypto_pwhash_str_alg(out, plain.constData(), static_cast<unsigned long long>(plain.size()),
                                      crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                                      crypto_pwhash_ALG_ARGON2ID13);
  sodium_memzero(plain.data(), static_cast<size_t>(plain.size()));
  if (r != 0) return {};
  return QByteArray(out);
}

bool matches(const QByteArray& hash, const QString& password) {
  if (!sodiumReady()) return false;
  ++g_work.checked;
  QByteArray plain = password.toUtf8();
  const bool ok =
      crypto_pwhash_str_verify(hash.constData(), plain.constData(), static_cast<unsigned long long>(plain.size())) == 0;
  sodium_memzero(plain.data(), static_cast<size_t>(plain.size()));
  return ok;
}

// What a name that is no account's is checked against: a hash in the form and with the parameters
// hashOf() gives every account, of random bytes that no password has. It is written out, not
// computed, so that a try under a missing name costs one check, as a try under an account does,
// from the first try of a process on.
const QByteArray& standIn() {
  static const QByteArray hash = [] {
    if (!sodiumReady()) return QByteArray();
    QByteArray salt(crypto_pwhash_SALTBYTES, Qt::Uninitialized), key(32, Qt::Uninitialized);
    randombytes_buf(salt.data(), size_t(salt.size()));
    randombytes_buf(key.data(), size_t(key.size()));
    const auto b64 = [](const QByteArray& b) { return b.toBase64(QByteArray::OmitTrailingEquals); };
    const QByteArray h = QByteArrayLiteral("$argon2id$v=19$m=") +
                         QByteArray::number(qulonglong(crypto_pwhash_MEMLIMIT_INTERACTIVE / 1024)) +
                         ",t=" + QByteArray::number(qulonglong(crypto_pwhash_OPSLIMIT_INTERACTIVE)) + ",p=1$" +
                         b64(salt) + '$' + b64(key);
    // libsodium reads it as a hash of today's parameters (else it would refuse it at once, in no time).
    if (crypto_pwhash_str_needs_rehash(h.constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                       crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
      return hashOf(QString::fromLatin1(b64(key)));
    return h;
  }();
  return hash;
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
  return failed(error, refuse(right, rightName(right)));
}

// The change was stored; the audit row is its record, and a message says plainly when it is missing.
bool audited(const QString& detail, QString* error) {
  QString why;
  if (Audit::record(Audit::Action::AccountChange, {}, detail, &why)) return true;
  return failed(error, QStringLiteral("%1：已保存，但审计记录未能写入。%2").arg(detail, why));
}

enum class Check { Right, Wrong, Disabled, Waiting, StoreFailed };

QString missesTable() { return Db::quoteIdent(Schema::kLoginMissesTable); }

// The table of the missing names' tries, made once for each store this run uses (on a server under
// the lock the schema's changes take, so that two seats making it at once do not collide).
bool missesReady(QSqlDatabase& db, QString* error) {
  static QString prepared;
  const QString tag = db.connectionName() + QLatin1Char('\n') + DataFolder::recordsDb();
  if (prepared == tag) return true;
  QSqlQuery q(db);
  bool ok = false;
  if (Db::isServer(db)) {
    ok = db.transaction() && q.exec(QStringLiteral("SELECT pg_advisory_xact_lock(399399)")) &&
         q.exec(Schema::loginMissesTableSql()) && db.commit();
    if (!ok) db.rollback();
  } else {
    ok = q.exec(Schema::loginMissesTableSql());
  }
  if (!ok) return storeFailed(error, db, q.lastError().isValid() ? q.lastError() : db.lastError());
  prepared = tag;
  return true;
}

// The name typed as the store keeps a missing one: a digest keyed by a secret of the store's own
// (made on first need), so that the text (perhaps a password typed into the wrong field) is never
// kept and cannot be looked up in a table of common words. "" when the store failed (*error).
QString missDigest(QSqlDatabase& db, const QString& name, QString* error) {
  const QString keyName = QStringLiteral("login_name_key");
  QByteArray key = QByteArray::fromHex(Schema::meta(db, keyName).toLatin1());
  if (key.size() != crypto_generichash_KEYBYTES) {
    QByteArray fresh(crypto_generichash_KEYBYTES, Qt::Uninitialized);
    randombytes_buf(fresh.data(), size_t(fresh.size()));
    // Two seats making it at once: the first one's stands.
    QSqlQuery q(db);
    q.prepare(
        QStringLiteral("INSERT INTO \"mmpi_meta\" (\"key\", \"value\") VALUES (?, ?) "
                       "ON CONFLICT (\"key\") DO NOTHING"));
    q.addBindValue(keyName);
    q.addBindValue(QString::fromLatin1(fresh.toHex()));
    if (!q.exec()) return storeFailed(error, db, q.lastError()), QString();
    key = QByteArray::fromHex(Schema::meta(db, keyName).toLatin1());
    if (key.size() != crypto_generichash_KEYBYTES) return failed(error, kWrong), QString();
  }
  const QByteArray text = name.toUtf8();
  unsigned char out[16];
  crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(text.constData()),
                     static_cast<unsigned long long>(text.size()),
                     reinterpret_cast<const unsigned char*>(key.constData()), size_t(key.size()));
  sodium_memzero(key.data(), size_t(key.size()));
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), sizeof out).toHex());
}

struct Tried {
  Check outcome = Check::StoreFailed;
  bool known = false;  // the name is an account's
  Account account;
};

// One try at a password, whole: the wait, the hash and the count of wrong tries are read, checked and
// written in one transaction that holds the account (or the missing name's count) until it ends, so
// that tries at the same moment from other seats and processes take their turns and no more than
// kFreeTries are ever checked before the wait. A name that is no account's goes the same way, against
// a stand-in hash, and earns the same waits: neither the time nor the answers tell it from an account.
// During a wait the password is not even looked at, so waiting is the only way on.
Tried check(const QString& name, const QString& password, QString* message) {
  Tried t;
  QString error;
  QSqlDatabase db = store(&error);
  if (!db.isValid() || !missesReady(db, &error)) return failed(message, error), t;
  QSqlError e;
  if (!Db::begin(db, &e)) return storeFailed(message, db, e), t;
  const auto abandon = [&](const QSqlError& why) {
    const QString text = Db::failureText(db, why.text());
    db.rollback();
    failed(message, QStringLiteral("无法核对密码：%1").arg(text));
    return t;
  };
  const QString held = Db::isServer(db) ? QStringLiteral(" FOR UPDATE") : QString();
  QSqlQuery q(db);
  q.prepare(QStringLiteral("SELECT %1, \"hash\" FROM %2 WHERE \"name\" = ?%3").arg(kColumns, table(), held));
  q.addBindValue(name);
  if (!q.exec()) return abandon(q.lastError());
  QByteArray hash;
  QString digest;
  int failures = 0;
  QDateTime last;
  if (q.next()) {
    t.known = true;
    t.account = fromRow(q);
    hash = q.value(6).toString().toLatin1();
    failures = t.account.failures;
    last = t.account.lastFailure;
  } else {
    digest = missDigest(db, name, &error);
    if (digest.isEmpty()) {
      db.rollback();
      return failed(message, error), t;
    }
    q.prepare(
        QStringLiteral("INSERT INTO %1 (\"digest\", \"failures\") VALUES (?, 0) ON CONFLICT (\"digest\") DO NOTHING")
            .arg(missesTable()));
    q.addBindValue(digest);
    if (!q.exec()) return abandon(q.lastError());
    q.prepare(
        QStringLiteral("SELECT \"failures\", \"failed_at\" FROM %1 WHERE \"digest\" = ?%2").arg(missesTable(), held));
    q.addBindValue(digest);
    if (!q.exec()) return abandon(q.lastError());
    if (q.next()) {
      failures = q.value(0).toInt();
      last = timeFrom(q.value(1));
    }
  }
  if (const int wait = secondsToWait(failures, last); wait > 0) {
    db.rollback();
    failed(message, QStringLiteral("密码已连续输错 %1 次，请等 %2 秒后再试。").arg(failures).arg(wait));
    t.outcome = Check::Waiting;
    return t;
  }
  const bool right = matches(t.known ? hash : standIn(), password) && t.known;
  if (!right || failures > 0) {
    const QString target = t.known ? QStringLiteral("%1 SET %2 WHERE \"name\" = ?").arg(table())
                                   : QStringLiteral("%1 SET %2 WHERE \"digest\" = ?").arg(missesTable());
    q.prepare(QStringLiteral("UPDATE ") +
              target.arg(right ? QStringLiteral("\"failures\" = 0, \"failed_at\" = NULL")
                               : QStringLiteral("\"failures\" = \"failures\" + 1, \"failed_at\" = ?")));
    if (!right) q.addBindValue(timeText(Clock::now()));
    q.addBindValue(t.known ? name : digest);
    if (!q.exec()) return abandon(q.lastError());
  }
  if (!db.commit()) return abandon(db.lastError());
  if (!right) {
    if (failures + 1 >= kFreeTries)
      failed(message, QStringLiteral("密码已连续输错 %1 次，请等 %2 秒后再试。")
                          .arg(failures + 1)
                          .arg(secondsToWait(failures + 1, Clock::now())));
    else
      failed(message, kWrong);
    t.outcome = Check::Wrong;
    return t;
  }
  if (t.account.disabled) {
    failed(message, QStringLiteral("账户 %1 已停用，请与管理员联系。").arg(name));
    t.outcome = Check::Disabled;
    return t;
  }
  t.outcome = Check::Right;
  return t;
}

// A failed try on the trail: under the account's name when there is one; a name that is no account's
// is not written down (it may be a password typed into the wrong field).
void auditFailure(const QString& name, const Tried& t) {
  const QString why = t.outcome == Check::Disabled  ? QStringLiteral("账户已停用")
                      : t.outcome == Check::Waiting ? QStringLiteral("输错次数过多，等待中")
                                                    : QStringLiteral("用户名或密码不正确");
  Audit::record(Audit::Action::LoginFailed, {},
                t.known ? QStringLiteral("用户名 %1：%2").arg(name, why)
                        : QStringLiteral("未知的用户名（不记录所输入的文字）：%1").arg(why));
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

QString refuse(Right right, const QString& asked) {
  const QString text = refusal(current().role, right);
  Audit::record(Audit::Action::Refused, {}, asked.isEmpty() ? text : QStringLiteral("%1：%2").arg(asked, text));
  return text;
}
HashWork hashWork() { return g_work; }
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
  if (QSqlError why; !Db::begin(db, &why)) return storeFailed(error, db, why);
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
  const Tried t = check(name, password, message);
  if (t.outcome == Check::StoreFailed) return false;
  if (t.outcome != Check::Right) {
    auditFailure(name, t);
    return false;
  }
  setCurrent({t.account.name, t.account.role});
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
  const Tried t = check(name, password, message);
  if (t.outcome == Check::StoreFailed) return false;
  if (t.outcome == Check::Right && name != current().name && t.account.role != Role::Administrator) {
    failed(message, QStringLiteral("只有当前操作员（%1）或管理员的密码可以用在这里。").arg(current().name));
    Audit::record(Audit::Action::LoginFailed, {}, QStringLiteral("用户名 %1：不是当前操作员或管理员").arg(name));
    return false;
  }
  if (t.outcome != Check::Right) {
    auditFailure(name, t);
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
  const Tried t = check(name, oldPassword, &message);
  if (t.outcome != Check::Right) {
    if (t.outcome != Check::StoreFailed) auditFailure(name, t);
    return failed(error, t.outcome == Check::Wrong ? QStringLiteral("原密码不正确。") : message);
  }
  const QByteArray hash = hashOf(newPassword);
  if (hash.isEmpty()) return failed(error, QStringLiteral("无法计算密码的散列值（内存不足）。"));
  if (!changeOne(QStringLiteral("UPDATE %1 SET \"hash\" = ? WHERE \"name\" = ?").arg(table()),
                 {QString::fromLatin1(hash)}, name, error))
    return false;
  return audited(QStringLiteral("修改自己的密码"), error);
}

}  // namespace Accounts
