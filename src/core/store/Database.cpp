// Shared SQLite connections, named after their file, and small schema look-ups.
#include "core/store/Database.h"

#include "core/base/Log.h"

#include "core/store/Server.h"
#include "core/store/ServerDriver.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStorageInfo>

namespace Db {
namespace {

// Sets the write-ahead log and full sync and reads both back; what the engine refused, or "".
QString durabilityRefused(QSqlQuery& q) {
  if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !q.next())
    return QStringLiteral("journal_mode: ") + q.lastError().text();
  if (q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
    return QStringLiteral("journal_mode = ") + q.value(0).toString();
  if (!q.exec(QStringLiteral("PRAGMA synchronous=FULL")) || !q.exec(QStringLiteral("PRAGMA synchronous")) || !q.next())
    return QStringLiteral("synchronous: ") + q.lastError().text();
  if (q.value(0).toInt() != 2) return QStringLiteral("synchronous = ") + q.value(0).toString();
  return {};
}

int g_busyWait = 60 * 1000;

// Why one of the program's own files cannot be written where it lies, or "". Opened all the same,
// the engine would read it, and fail at the first write as if another program held it; and the
// shared-memory file it made beside it, with the database's mode, would refuse the next run too.
QString notWritable(const QString& path) {
  const QFileInfo file(path);
  if (!file.exists()) return {};
  if (!file.isWritable())
    return QStringLiteral(
               "数据库文件 %1 没有写入权限（文件 %2 对运行本程序的用户是只读的）。"
               "请修改它的权限，让这个用户可以写入，再启动本程序。")
        .arg(file.fileName(), QDir::toNativeSeparators(file.absoluteFilePath()));
  for (const char* suffix : {"-shm", "-wal"}) {
    const QFileInfo side(path + QLatin1String(suffix));
    if (!side.exists() || side.isWritable()) continue;
    // Left by a run that could only read the database: its owner may write it again.
    QFile::setPermissions(side.absoluteFilePath(), QFile::ReadOwner | QFile::WriteOwner);
    if (QFileInfo(side.absoluteFilePath()).isWritable()) continue;
    return QStringLiteral(
               "数据库文件 %1 旁边的 %2 没有写入权限（文件 %3）。"
               "请在没有程序使用数据库时修改它的权限或删除它，再启动本程序。")
        .arg(file.fileName(), side.fileName(), QDir::toNativeSeparators(side.absoluteFilePath()));
  }
  return {};
}

QString connectionName(const QString& path) {
  if (Server::isUrl(path)) {
    if (const auto a = Server::parse(path)) return QStringLiteral("mmpi:") + a->url();
  }
  return QStringLiteral("mmpi:") + QFileInfo(path).absoluteFilePath();
}

// The connections opened as the program's own files, by name.
QSet<QString>& ownConnections() {
  static QSet<QString> names;
  return names;
}

// A file already open in this process under another connection name, or "".
QString openedElsewhere(const QString& path, const QString& name) {
  for (const QString& other : QSqlDatabase::connectionNames()) {
    if (other == name || !other.startsWith(QLatin1String("mmpi:"))) continue;
    const QSqlDatabase db = QSqlDatabase::database(other, false);
    if (db.isOpen() && !isServer(db) && sameFile(path, db.databaseName())) return db.databaseName();
  }
  return {};
}

// What messages call each server connection, by connection name.
QHash<QString, QString>& serverNames() {
  static QHash<QString, QString> names;
  return names;
}

bool wantsPassword(const QSqlError& e) {
  const QString t = e.text();
  return t.contains(QLatin1String("no password supplied")) ||
         t.contains(QLatin1String("password authentication failed"));
}

// Opens the server connection of this name with the settings of the URL; sets this seat's name in
// the session, which the answer sheet and the test in progress are kept by.
bool connectServer(QSqlDatabase& db, const Server::Address& a, QString* error) {
  db.setHostName(a.host);
  if (a.port) db.setPort(a.port);
  db.setUserName(a.user);
  db.setDatabaseName(a.database);
  QStringList options;
  options
      << QStringLiteral("connect_timeout=%1").arg(a.connectTimeout.isEmpty() ? QStringLiteral("10") : a.connectTimeout);
  if (!a.sslmode.isEmpty()) options << QStringLiteral("sslmode=") + a.sslmode;
  if (!a.sslrootcert.isEmpty()) options << QStringLiteral("sslrootcert=") + a.sslrootcert;
  options << QStringLiteral("application_name=") +
                 (a.applicationName.isEmpty() ? QStringLiteral("mmpi399") : a.applicationName);
  db.setConnectOptions(options.join(QLatin1Char(';')));
  const QString key = a.url();
  QString password = a.password.isEmpty() ? Server::rememberedPassword(key) : a.password;
  db.setPassword(password);
  bool ok = db.open();
  // Neither the URL nor the password file had it: ask once, keep the answer for this run only.
  if (!ok && password.isEmpty() && wantsPassword(db.lastError())) {
    if (const auto typed = Server::askPassword(a.display())) {
      db.setPassword(*typed);
      ok = db.open();
      if (ok) Server::rememberPassword(key, *typed);
    }
  }
  db.setPassword(QString());
  if (!ok) {
    if (error) *error = QStringLiteral("无法连接数据库服务器 %1：%2").arg(a.display(), db.lastError().text().trimmed());
    return false;
  }
  QSqlQuery q(db);
  // The server's notices ("already exists, skipping") are no news to anyone.
  q.exec(QStringLiteral("SET client_min_messages TO warning"));
  // Dates travel as yyyy-MM-dd, the form the files keep.
  q.exec(QStringLiteral("SET DateStyle TO ISO, YMD"));
  q.prepare(QStringLiteral("SELECT set_config('mmpi.workstation', ?, false)"));
  q.addBindValue(Server::workstation());
  if (!q.exec()) {
    if (error)
      *error = QStringLiteral("数据库服务器 %1 拒绝了本工作站的名称：%2").arg(a.display(), q.lastError().text());
    db.close();
    return false;
  }
  return true;
}

QSqlDatabase openServer(const QString& url, QString* error) {
  const auto a = Server::parse(url, error);
  if (!a) return {};
  const QString name = QStringLiteral("mmpi:") + a->url();
  QSqlDatabase db;
  if (QSqlDatabase::contains(name)) {
    db = QSqlDatabase::database(name, false);
    if (db.isOpen() && revive(db, error)) return db;
    if (db.isOpen()) return {};
  } else {
    const Server::Address address = *a;
    auto* driver = new ServerDriver(
        QStringLiteral("数据库服务器 ") + a->display(),
        [address](QSqlDatabase& session, QString* why) { return connectServer(session, address, why); });
    db = QSqlDatabase::addDatabase(driver, name);
    serverNames().insert(name, a->display());
  }
  if (!db.open()) {
    if (error) *error = db.lastError().driverText();
    return {};
  }
  return db;
}
}  // namespace

QString failureText(const QString& path, const QSqlError& error) {
  const QFileInfo file(path);
  const QString name = file.fileName();
  const QString folder = QDir::toNativeSeparators(file.absolutePath());
  // The engine's primary result code; Qt gives the extended one, whose low byte it is.
  bool numeric = false;
  const int code = error.nativeErrorCode().toInt(&numeric) & 0xFF;
  // Whether the folder takes new files (the journal and the shared-memory file beside the database)
  // and whether its disk has room left: the causes behind a failure to open or to write.
  const bool folderWritable = QFileInfo(file.absolutePath()).isWritable();
  const QStorageInfo disk(file.absolutePath());
  const bool diskFull = disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < 64 * 1024;
  QString why;
  if (!numeric) {
    why = QStringLiteral("无法使用数据库文件 %1").arg(name);
  } else if (code == 13 || ((code == 10 || code == 14 || code == 8) && diskFull)) {  // FULL
    why = QStringLiteral("磁盘已满，无法使用数据库文件 %1（文件夹 %2）").arg(name, folder);
  } else if ((code == 8 || code == 14 || code == 10) && !folderWritable) {  // READONLY, CANTOPEN, IOERR
    why = QStringLiteral("文件夹 %1 是只读的，无法使用其中的数据库文件 %2").arg(folder, name);
  } else if (code == 8) {
    why = QStringLiteral("数据库文件 %1 是只读的，无法写入").arg(name);
  } else if (code == 14) {
    why = QStringLiteral("无法打开数据库文件 %1（文件夹 %2 可能是只读的，或没有访问权限）").arg(name, folder);
  } else if (code == 3 || code == 23) {  // PERM, AUTH
    why = QStringLiteral("没有访问数据库文件 %1 的权限").arg(name);
  } else if (code == 10) {
    why = QStringLiteral("读写数据库文件 %1 时出错（磁盘可能已满或出了故障）").arg(name);
  } else if (code == 5 || code == 6) {  // BUSY, LOCKED
    why = QStringLiteral("数据库文件 %1 正被另一个程序使用").arg(name);
  } else if (code == 7) {  // NOMEM
    why = QStringLiteral("内存不足，无法使用数据库文件 %1").arg(name);
  } else if (code == 11 || code == 26) {  // CORRUPT, NOTADB
    why = QStringLiteral("数据库文件 %1 已损坏或不是数据库").arg(name);
  } else {
    why = QStringLiteral("无法使用数据库文件 %1").arg(name);
  }
  if (!error.text().isEmpty()) qCWarning(lcCore) << "store:" << name << error.nativeErrorCode() << error.text();
  return why + QStringLiteral("。");
}

bool isServer(const QSqlDatabase& db) { return ServerDriver::of(db) != nullptr; }

PGconn* serverHandle(const QSqlDatabase& db) {
  const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
  // The driver's metatype carries the struct's own name.
  if (!v.isValid() || (qstrcmp(v.typeName(), "PGconn*") != 0 && qstrcmp(v.typeName(), "pg_conn*") != 0)) return nullptr;
  return *static_cast<PGconn* const*>(v.constData());
}

sqlite3* fileHandle(const QSqlDatabase& db) {
  const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
  if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) return nullptr;
  return *static_cast<sqlite3* const*>(v.constData());
}

bool revive(QSqlDatabase& db, QString* error) {
  ServerDriver* driver = ServerDriver::of(db);
  if (!driver) return db.isOpen();
  if (!db.isOpen()) {
    if (db.open()) return true;
    if (error) *error = db.lastError().driverText();
    return false;
  }
  if (driver->ready()) return true;
  if (error) *error = driver->lastError().text();
  return false;
}

bool copyIn(const QSqlDatabase& db, const QString& copy, const std::function<bool(QByteArray*)>& next, QString* error) {
  PGconn* conn = serverHandle(db);
  auto fail = [&](const std::string& why) {
    if (error) *error = failureText(db, QString::fromStdString(why).trimmed());
    return false;
  };
  if (!conn) return fail("no server connection");
  PGresult* res = PQexec(conn, copy.toUtf8().constData());
  if (PQresultStatus(res) != PGRES_COPY_IN) {
    const std::string why = PQresultErrorMessage(res);
    PQclear(res);
    while ((res = PQgetResult(conn))) PQclear(res);
    return fail(why);
  }
  PQclear(res);
  QByteArray chunk;
  bool more = true;
  bool sent = true;
  while (more && sent) {
    chunk.clear();
    more = next(&chunk);
    if (!chunk.isEmpty()) sent = PQputCopyData(conn, chunk.constData(), int(chunk.size())) == 1;
  }
  std::string why;
  if (!sent) why = PQerrorMessage(conn);
  if (PQputCopyEnd(conn, sent ? nullptr : "copy given up") != 1 && why.empty()) why = PQerrorMessage(conn);
  bool ok = sent;
  while ((res = PQgetResult(conn))) {
    if (PQresultStatus(res) != PGRES_COMMAND_OK) {
      ok = false;
      if (why.empty()) why = PQresultErrorMessage(res);
    }
    PQclear(res);
  }
  return ok || fail(why);
}

QString storeName(const QSqlDatabase& db) {
  if (isServer(db)) return QStringLiteral("数据库服务器 ") + serverNames().value(db.connectionName());
  return QStringLiteral("数据库文件 ") + QFileInfo(db.databaseName()).fileName();
}

QString failureText(const QSqlDatabase& db, const QString& storeMessage) {
  if (!isServer(db)) return storeMessage;
  PGconn* conn = serverHandle(db);
  // The driver names a session that ended itself; a copy that broke off is named here.
  if ((conn && PQstatus(conn) == CONNECTION_OK) || storeMessage.contains(QLatin1String("的连接中断了")))
    return storeMessage;
  qCWarning(lcCore) << "the server's session ended:" << storeMessage;
  return QStringLiteral("与%1的连接中断了，这次的数据没有保存。").arg(storeName(db));
}

QString rowKey(const QSqlDatabase& db, const QString& table) {
  if (!isServer(db)) return QStringLiteral("rowid");
  const QStringList columns = columnNames(db, table);
  if (columns.contains(QStringLiteral("ID"))) return QStringLiteral("\"ID\"");
  if (columns.contains(kPositionColumn)) return quoteIdent(kPositionColumn);
  return QStringLiteral("ctid");
}

bool sameFile(const QString& a, const QString& b) {
  struct stat sa, sb;
  return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool isOpen(const QString& path) {
  const QString name = connectionName(path);
  return QSqlDatabase::contains(name) && QSqlDatabase::database(name, false).isOpen();
}

QSqlDatabase open(const QString& path, Kind kind, QString* error, bool mustExist) {
  if (Server::isUrl(path)) return openServer(path, error);
  // Before the engine's first use in the process: without its count of the memory in use, which
  // takes one lock for the whole process at every allocation, connections on several threads (the
  // parts of a group's reading) do not wait for each other. Nothing here reads that count.
  static const bool uncounted = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
  Q_UNUSED(uncounted);
  const QString name = connectionName(path);
  // A second connection to a file this process holds would keep a journal of its own beside it
  // (under a hard link's name), and a foreign file's connection is closed when the window that chose
  // it closes: neither may reach the program's own files.
  const auto refuse = [&](const QString& held) {
    if (error)
      *error = QStringLiteral("数据库文件 %1 已由本程序作为 %2 打开，不能再次打开。")
                   .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(held));
    return QSqlDatabase();
  };
  if (QSqlDatabase::contains(name)) {
    QSqlDatabase db = QSqlDatabase::database(name, false);
    if (db.isOpen()) {
      if (kind == Kind::Foreign && ownConnections().contains(name)) return refuse(db.databaseName());
      return db;
    }
    QSqlDatabase::removeDatabase(name);
    ownConnections().remove(name);
  }
  const QString fileName = QFileInfo(path).fileName();
  if (mustExist && !QFileInfo::exists(path)) {
    if (error) *error = QStringLiteral("找不到数据库文件 %1。").arg(QFileInfo(path).absoluteFilePath());
    return {};
  }
  if (const QString held = openedElsewhere(path, name); !held.isEmpty()) return refuse(held);
  if (kind == Kind::Ours) {
    if (const QString why = notWritable(path); !why.isEmpty()) {
      if (error) *error = why;
      return {};
    }
  }
  // SQLite makes a new file with the umask's mode and gives its journals the file's mode: made here
  // first, empty and 0600, the database and everything beside it are private to their owner.
  if (!QFileInfo::exists(path)) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
  }
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
  db.setDatabaseName(path);
  if (!db.open()) {
    if (error) *error = QStringLiteral("无法打开数据库文件 %1：%2").arg(fileName, describe(db.lastError()));
    db = {};
    QSqlDatabase::removeDatabase(name);
    return {};
  }
  QSqlQuery q(db);
  // A file that is not a database fails on its first statement, not on open; so does one that cannot
  // be read or written where it lies.
  if (!q.exec(QStringLiteral("PRAGMA schema_version"))) {
    if (error) *error = failureText(path, q.lastError());
    q = QSqlQuery();
    db.close();
    db = {};
    QSqlDatabase::removeDatabase(name);
    return {};
  }
  if (!q.exec(QStringLiteral("PRAGMA busy_timeout=%1").arg(g_busyWait)))
    qCWarning(lcCore) << "busy_timeout refused on" << fileName << q.lastError().text();
  if (kind == Kind::Ours) {
    // Answers are durable as they are given only with the write-ahead log and a full sync.
    const QString refused = durabilityRefused(q);
    if (!refused.isEmpty()) {
      qCWarning(lcCore) << "durable writes refused on" << fileName << refused;
      if (error)
        *error = QStringLiteral("数据库文件 %1 无法设置为每次写入都立即存盘（预写日志、完全同步）。\n%2")
                     .arg(fileName, refused);
      q = QSqlQuery();
      db.close();
      db = {};
      QSqlDatabase::removeDatabase(name);
      return {};
    }
    ownConnections().insert(name);
  }
  return db;
}

bool begin(const QSqlDatabase& db, QSqlError* error) {
  if (isServer(db)) {
    QSqlDatabase handle = db;
    if (handle.transaction()) return true;
    if (error) *error = handle.lastError();
    return false;
  }
  QSqlQuery q(db);
  if (q.exec(QStringLiteral("BEGIN IMMEDIATE"))) return true;
  if (error) *error = q.lastError();
  return false;
}

bool transact(const QSqlDatabase& db, const std::function<bool()>& work, QSqlError* error) {
  ServerDriver* server = ServerDriver::of(db);
  QSqlDatabase handle = db;
  for (int attempt = 0;; ++attempt) {
    const quint64 lostBefore = server ? server->transactionsLost() : 0;
    if (!begin(db, error)) return false;
    if (work()) {
      if (handle.commit()) return true;
      if (error) *error = handle.lastError();
      handle.rollback();  // a file's commit that failed leaves its transaction open
    } else {
      handle.rollback();
    }
    if (attempt > 0 || !server || server->transactionsLost() == lostBefore) return false;
    qCWarning(lcCore) << "a transaction lost with its session is written again";
  }
}

void setBusyWait(int milliseconds) { g_busyWait = milliseconds; }

bool inTransaction(const QSqlDatabase& db) {
  if (isServer(db)) {
    // A transaction a failed statement aborted takes no more statements: it counts as none.
    PGconn* conn = serverHandle(db);
    return conn && PQtransactionStatus(conn) == PQTRANS_INTRANS;
  }
  sqlite3* raw = fileHandle(db);
  return raw && sqlite3_get_autocommit(raw) == 0;
}

void close(const QString& path) {
  const QString name = connectionName(path);
  if (!QSqlDatabase::contains(name)) return;
  {
    QSqlDatabase db = QSqlDatabase::database(name, false);
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
  ownConnections().remove(name);
}

void closeAll() {
  for (const QString& name : QSqlDatabase::connectionNames()) {
    if (!name.startsWith(QLatin1String("mmpi:"))) continue;
    {
      QSqlDatabase db = QSqlDatabase::database(name, false);
      db.close();
    }
    QSqlDatabase::removeDatabase(name);
    serverNames().remove(name);
    ownConnections().remove(name);
  }
}

namespace {
// A server's failure in Chinese, from its SQLSTATE.
QString serverReason(const QSqlError& error) {
  const QString code = error.nativeErrorCode();
  if (error.type() == QSqlError::ConnectionError && !error.driverText().isEmpty() && error.databaseText().isEmpty())
    return error.driverText();  // the driver's own Chinese words
  if (code.startsWith(QLatin1String("08")) || code.startsWith(QLatin1String("57P0")))
    return QStringLiteral("与数据库服务器的连接中断了");
  if (code == QLatin1String("53100")) return QStringLiteral("数据库服务器的磁盘已满");
  if (code.startsWith(QLatin1String("53"))) return QStringLiteral("数据库服务器资源不足");
  if (code.startsWith(QLatin1String("23"))) return QStringLiteral("数据不符合数据表的限制");
  if (code == QLatin1String("42P01")) return QStringLiteral("数据表不存在");
  if (code == QLatin1String("42703")) return QStringLiteral("数据表缺少所需的列");
  if (code == QLatin1String("42501")) return QStringLiteral("数据库服务器不允许这个账户这样做");
  if (code == QLatin1String("40001") || code == QLatin1String("40P01"))
    return QStringLiteral("与另一个工作站的写入冲突，请再试一次");
  return QStringLiteral("数据库服务器拒绝了这项操作");
}
}  // namespace

QString describe(const QSqlError& error) {
  // The engine's words go to the log; the message names the cause in Chinese.
  if (!error.text().isEmpty()) qCWarning(lcCore) << "store:" << error.nativeErrorCode() << error.text();
  // A server's SQLSTATE has five characters; the files' result codes stay below 10000.
  if (error.nativeErrorCode().size() == 5) return serverReason(error);
  // The engine's result code (its low byte is the primary code) says more than its English words.
  bool numeric = false;
  const int code = error.nativeErrorCode().toInt(&numeric) & 0xff;
  const QString engine = error.databaseText();
  switch (numeric ? code : -1) {
    case 5:  // busy
    case 6:  // locked
      return QStringLiteral("数据库正被另一个程序使用，请稍后再试");
    case 8:
      return QStringLiteral("数据库文件是只读的，不能写入");
    case 10:
      return QStringLiteral("读写磁盘时出错");
    case 11:
    case 26:
      return QStringLiteral("文件已损坏或不是数据库");
    case 13:
      return QStringLiteral("磁盘已满");
    case 14:
      return QStringLiteral("无法打开数据库文件");
    case 19:
      return QStringLiteral("数据不符合数据表的限制");
    default:
      // A failed commit comes without a code, with the engine's words only.
      if (engine.contains(QLatin1String("database or disk is full"))) return QStringLiteral("磁盘已满");
      if (engine.contains(QLatin1String("no such table"))) return QStringLiteral("数据表不存在");
      if (engine.contains(QLatin1String("no such column")) || engine.contains(QLatin1String("has no column")))
        return QStringLiteral("数据表缺少所需的列");
      return QStringLiteral("数据库操作失败");
  }
}

QString quoteIdent(const QString& name) {
  QString s = name;
  s.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + s + QLatin1Char('"');
}

void prepareBeside(QSqlQuery* q, const QString& columns, const QString& beside, const QString& table,
                   const QString& key, const QList<qint64>& keys, const QString& order) {
  q->setForwardOnly(true);
  q->prepare(QStringLiteral("SELECT %1 FROM %2 c JOIN %3 s ON s.\"ID\" = c.\"ID\" WHERE s.%4 IN (%5)%6")
                 .arg(columns, quoteIdent(beside), quoteIdent(table), key,
                      QStringList(keys.size(), QStringLiteral("?")).join(QLatin1Char(',')),
                      order.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + order));
  for (qint64 k : keys) q->addBindValue(k);
}

QStringList tableNames(const QSqlDatabase& db) {
  QStringList out;
  QSqlQuery q(db);
  if (isServer(db)) {
    q.exec(
        QStringLiteral("SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                       "WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'v', 'p') ORDER BY c.oid"));
    while (q.next()) out << q.value(0).toString();
    return out;
  }
  if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid")))
    qCWarning(lcCore) << "table list unreadable:" << q.lastError().text();
  while (q.next()) {
    const QString n = q.value(0).toString();
    if (!n.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive)) out << n;
  }
  return out;
}

QString findTable(const QSqlDatabase& db, const QString& table) {
  const QStringList names = tableNames(db);
  if (names.contains(table)) return table;
  // The engine folds the case of ASCII letters only: "User" is "user", but a Kelvin sign is no "k".
  auto fold = [](const QString& s) {
    QString f = s;
    for (QChar& c : f)
      if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
    return f;
  };
  const QString wanted = fold(table);
  for (const QString& n : names)
    if (fold(n) == wanted) return n;
  return {};
}

QStringList columnNames(const QSqlDatabase& db, const QString& table) {
  QStringList out;
  const QString real = findTable(db, table);
  if (real.isEmpty()) return out;
  QSqlQuery q(db);
  if (isServer(db)) {
    q.prepare(QStringLiteral(
        "SELECT a.attname FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
        "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = current_schema() AND c.relname = ? "
        "AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum"));
    q.addBindValue(real);
    q.exec();
    while (q.next()) out << q.value(0).toString();
    return out;
  }
  if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdent(real))))
    qCWarning(lcCore) << "columns of" << real << "unreadable:" << q.lastError().text();
  while (q.next()) out << q.value(1).toString();
  if (q.lastError().isValid()) return {};
  return out;
}

}  // namespace Db
