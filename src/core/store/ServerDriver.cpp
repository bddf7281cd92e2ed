// A QSqlDriver over Qt's PostgreSQL driver that outlives the server's sessions. A session the server
// ended (a restart, an administrator's shutdown, a broken connection) is noticed before the next
// statement and opened again. A statement sent into a session that had just ended is sent once more
// when the server said it ended the session before doing it, or when it only reads. Inside a
// transaction nothing is sent again: the transaction went with its session, and every statement
// after that fails until its writer ends it, so that no part of it is stored on its own.
#include "core/store/ServerDriver.h"

#include "core/base/Log.h"

#include <libpq-fe.h>
#include <poll.h>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <functional>

namespace {

PGconn* connOf(const QSqlDatabase& db) {
  const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
  if (!v.isValid() || (qstrcmp(v.typeName(), "PGconn*") != 0 && qstrcmp(v.typeName(), "pg_conn*") != 0)) return nullptr;
  return *static_cast<PGconn* const*>(v.constData());
}

// The statement's first word, upper case.
QString verb(const QString& sql) {
  const QString s = sql.trimmed();
  qsizetype end = 0;
  while (end < s.size() && s[end].isLetter()) ++end;
  return s.left(end).toUpper();
}

// Statements that change nothing stored: sending one twice does no harm.
bool readsOnly(const QString& sql) {
  static const QStringList verbs{QStringLiteral("SELECT"), QStringLiteral("SHOW"), QStringLiteral("SET"),
                                 QStringLiteral("VALUES")};
  const QString v = verb(sql);
  // A SELECT that calls a function may write (nextval, set_config); only a plain read counts.
  return verbs.contains(v) && !sql.contains(QLatin1String("nextval"), Qt::CaseInsensitive);
}

// ROLLBACK, ABORT (not ROLLBACK TO a savepoint), or COMMIT, END: a transaction's end.
bool endsTransaction(const QString& sql, bool* commits) {
  const QString v = verb(sql);
  const QString rest = sql.trimmed().mid(v.size()).trimmed().toUpper();
  if ((v == QLatin1String("ROLLBACK") || v == QLatin1String("ABORT")) && !rest.startsWith(QLatin1String("TO"))) {
    *commits = false;
    return true;
  }
  if (v == QLatin1String("COMMIT") || v == QLatin1String("END")) {
    *commits = true;
    return true;
  }
  return false;
}

// The statement with each "?" outside quotes replaced by its value as the server's driver writes a
// value (escaped by libpq), which is what Qt's PostgreSQL driver itself sends to run a prepared one
// (EXECUTE with the values written out).
QString withValues(const QString& sql, const QVariantList& values, const QSqlDriver* driver) {
  QString out;
  out.reserve(sql.size() + 16 * values.size());
  QChar quote;
  qsizetype next = 0;
  for (const QChar c : sql) {
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
    } else if (c == u'\'' || c == u'"') {
      quote = c;
    } else if (c == u'?' && next < values.size()) {
      const QVariant& v = values[next++];
      QSqlField f(QString(), v.metaType());
      if (v.isNull())
        f.clear();
      else
        f.setValue(v);
      const QString text = driver->formatValue(f, false);
      // A number goes as a literal of no type, which takes the type its place asks for, as a
      // parameter does (a number bound where text is compared stays a comparison of texts).
      const bool number = !v.isNull() && !text.isEmpty() && (text[0].isDigit() || text[0] == u'-' || text[0] == u'.');
      out += number ? QLatin1Char('\'') + text + QLatin1Char('\'') : text;
      continue;
    }
    out += c;
  }
  return out;
}

class ServerResult : public QSqlResult {
 public:
  explicit ServerResult(const ServerDriver* driver)
      : QSqlResult(driver), driver_(const_cast<ServerDriver*>(driver)), inner_(driver->session()) {}
  QVariant handle() const override { return inner_.result() ? inner_.result()->handle() : QVariant(); }

 protected:
  QVariant data(int i) override { return inner_.value(i); }
  bool isNull(int i) override { return inner_.isNull(i); }
  bool reset(const QString& sql) override { return run(sql); }
  // Statements are sent whole with their values (see withValues): a statement prepared in a session
  // that ended would be unknown to the next one.
  bool prepare(const QString& sql) override {
    prepared_ = sql;
    return QSqlResult::prepare(sql);
  }
  bool exec() override {
    if (bindingSyntax() == NamedBinding) return QSqlResult::exec();
    if (!driver_->ready()) {
      setLastError(driver_->lastError());
      return false;
    }
    return run(withValues(prepared_, boundValues(), driver_));
  }
  bool fetch(int i) override { return moved(inner_.seek(i)); }
  bool fetchFirst() override { return moved(inner_.first()); }
  bool fetchLast() override { return moved(inner_.last()); }
  bool fetchNext() override { return moved(inner_.next()); }
  bool fetchPrevious() override { return moved(inner_.previous()); }
  int size() override { return inner_.size(); }
  int numRowsAffected() override { return inner_.numRowsAffected(); }
  QSqlRecord record() const override { return inner_.record(); }
  QVariant lastInsertId() const override { return inner_.lastInsertId(); }
  void setForwardOnly(bool forward) override {
    QSqlResult::setForwardOnly(forward);
    inner_.setForwardOnly(forward);
  }
  void setNumericalPrecisionPolicy(QSql::NumericalPrecisionPolicy policy) override {
    QSqlResult::setNumericalPrecisionPolicy(policy);
    inner_.setNumericalPrecisionPolicy(policy);
  }
  void detachFromResultSet() override { inner_.finish(); }
  bool nextResult() override { return inner_.nextResult(); }

 private:
  bool moved(bool on) {
    if (on)
      setAt(inner_.at());
    else if (inner_.lastError().isValid())
      setLastError(inner_.lastError());
    return on;
  }

  bool run(const QString& sql) {
    // A statement run again starts before its first row, as Qt's own drivers do.
    setAt(QSql::BeforeFirstRow);
    setActive(false);
    bool commits = false;
    const bool ending = endsTransaction(sql, &commits);
    if (ending && driver_->inTransaction() && !driver_->ready()) {
      // The transaction's session is gone, and the transaction with it.
      const bool rolledBack = commits ? !driver_->commitTransaction() : driver_->rollbackTransaction();
      if (commits || !rolledBack) {
        setLastError(driver_->lastError());
        return false;
      }
      setSelect(false);
      setActive(true);
      return true;
    }
    if (!driver_->ready()) {
      setLastError(driver_->lastError());
      return false;
    }
    const bool inTransaction = driver_->inTransaction();
    bool ok = inner_.exec(sql);
    if (!ok && driver_->lost(inner_.lastError())) {
      const QSqlError engine = inner_.lastError();
      // Outside a transaction a statement the server never did, or one that only reads, is sent
      // again in a new session; anything else might have been done, and is reported instead.
      const bool again = !inTransaction && (ServerDriver::endedByServer(engine) || readsOnly(sql));
      if (again && driver_->reopen()) ok = inner_.exec(sql);
      if (!ok) {
        const QSqlError last = inner_.lastError().isValid() ? inner_.lastError() : engine;
        driver_->noteResult(false, inTransaction);
        setLastError(driver_->lostError(last, inTransaction, readsOnly(sql)));
        return false;
      }
    }
    driver_->noteResult(ok, inTransaction);
    if (!ok) {
      setLastError(inner_.lastError());
      return false;
    }
    setSelect(inner_.isSelect());
    setActive(true);
    return true;
  }

  ServerDriver* driver_;
  QSqlQuery inner_;
  QString prepared_;
};

}  // namespace

namespace {
// Qt's PostgreSQL connection outside the list of named connections: it lives and dies with the
// driver above it (which the list may be destroying at the time, under its lock).
struct Session : QSqlDatabase {
  Session() : QSqlDatabase(QStringLiteral("QPSQL")) {}
};
}  // namespace

ServerDriver::ServerDriver(const QString& storeName, Connect connect)
    : storeName_(storeName), connect_(std::move(connect)), session_(Session()) {}

ServerDriver::~ServerDriver() { session_.close(); }

ServerDriver* ServerDriver::of(const QSqlDatabase& db) { return dynamic_cast<ServerDriver*>(db.driver()); }

bool ServerDriver::hasFeature(DriverFeature f) const {
  if (f == PreparedQueries || f == NamedPlaceholders) return false;
  return session_.driver() && session_.driver()->hasFeature(f);
}

bool ServerDriver::open(const QString&, const QString&, const QString&, const QString&, int, const QString&) {
  if (!session_.isValid()) {
    setLastError(QSqlError(QStringLiteral("本机缺少 PostgreSQL 驱动（QPSQL）。"), {}, QSqlError::ConnectionError));
    setOpenError(true);
    return false;
  }
  QString why;
  if (!connect_(session_, &why)) {
    setLastError(QSqlError(why, {}, QSqlError::ConnectionError));
    setOpenError(true);
    return false;
  }
  transaction_ = transactionLost_ = false;
  setOpen(true);
  setOpenError(false);
  return true;
}

void ServerDriver::close() {
  session_.close();
  transaction_ = transactionLost_ = false;
  setOpen(false);
  setOpenError(false);
}

QSqlResult* ServerDriver::createResult() const { return new ServerResult(this); }

bool ServerDriver::sessionGone() const {
  PGconn* c = connOf(session_);
  if (!session_.isOpen() || !c || PQstatus(c) != CONNECTION_OK) return true;
  // A server that ended the session has said so on the socket, unread until the next statement:
  // its last words, then the end of the stream, each read when the socket has something.
  for (int i = 0; i < 8; ++i) {
    pollfd p{PQsocket(c), POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) break;
    if (!PQconsumeInput(c)) break;
    if (PQstatus(c) != CONNECTION_OK) break;
  }
  return PQstatus(c) != CONNECTION_OK;
}

bool ServerDriver::ready() {
  if (transactionLost_) {
    setLastError(lostError({}, true));
    return false;
  }
  if (!sessionGone()) return true;
  if (transaction_) {
    loseTransaction();
    PGconn* c = connOf(session_);
    setLastError(lostError(QSqlError(QString(), c ? QString::fromLocal8Bit(PQerrorMessage(c)) : QString()), true));
    return false;
  }
  return reopen();
}

bool ServerDriver::endedByServer(const QSqlError& error) {
  // 57P01 administrator shutdown, 57P02 crash shutdown, 57P03 not accepting connections yet.
  return error.nativeErrorCode().startsWith(QLatin1String("57P0"));
}

bool ServerDriver::lost(const QSqlError& error) const {
  if (!error.isValid()) return false;
  return endedByServer(error) || error.nativeErrorCode().startsWith(QLatin1String("08")) || sessionGone();
}

bool ServerDriver::reopen() {
  session_.close();
  transaction_ = transactionLost_ = false;
  QString why;
  if (!connect_(session_, &why)) {
    qCWarning(lcCore) << "the server could not be reached again:" << why;
    setLastError(lostError(QSqlError(), false));
    return false;
  }
  return true;
}

QSqlError ServerDriver::lostError(const QSqlError& engine, bool transactionLost, bool reading) const {
  if (engine.isValid()) qCWarning(lcCore) << "the server's session ended:" << engine.text();
  const QString text = transactionLost
                           ? QStringLiteral("与%1的连接中断了，正在写入的数据一项也没有保存。").arg(storeName_)
                       : reading ? QStringLiteral("与%1的连接中断了，数据没能读出。").arg(storeName_)
                                 : QStringLiteral("与%1的连接中断了，这次的数据没有保存。").arg(storeName_);
  return QSqlError(text, QString(), QSqlError::ConnectionError, QStringLiteral("08006"));
}

void ServerDriver::noteResult(bool ok, bool wasInTransaction) {
  PGconn* c = connOf(session_);
  const PGTransactionStatusType status = c ? PQtransactionStatus(c) : PQTRANS_UNKNOWN;
  if (status == PQTRANS_IDLE)
    transaction_ = false;
  else if (status == PQTRANS_INTRANS || status == PQTRANS_INERROR)
    transaction_ = true;
  else if (status == PQTRANS_UNKNOWN && !ok && wasInTransaction)
    loseTransaction();  // the session went with the transaction in it
}

void ServerDriver::loseTransaction() {
  if (!transactionLost_) ++transactionsLost_;
  transactionLost_ = true;
}

bool ServerDriver::beginTransaction() {
  if (!ready()) return false;
  bool ok = session_.transaction();
  // BEGIN does nothing that could be done twice: sent into a session that had just ended, it is
  // sent again in a new one.
  if (!ok && lost(session_.lastError()) && reopen()) ok = session_.transaction();
  if (!ok) {
    setLastError(lost(session_.lastError()) ? lostError(session_.lastError(), false) : session_.lastError());
    return false;
  }
  transaction_ = true;
  return true;
}

bool ServerDriver::commitTransaction() {
  if (transactionLost_ || (transaction_ && sessionGone())) {
    if (!transactionLost_) loseTransaction();
    transaction_ = transactionLost_ = false;
    setLastError(lostError({}, true));
    return false;
  }
  const bool ok = session_.commit();
  transaction_ = false;
  if (ok) return true;
  const QSqlError engine = session_.lastError();
  if (endedByServer(engine)) {
    // The server ended the session before it took the commit.
    ++transactionsLost_;
    setLastError(lostError(engine, true));
  } else if (lost(engine)) {
    qCWarning(lcCore) << "the server's session ended at a commit:" << engine.text();
    setLastError(QSqlError(
        QStringLiteral("与%1的连接在提交时中断了，无法确认这次的数据是否已经保存：请先查询，再决定是否重新保存。")
            .arg(storeName_),
        QString(), QSqlError::ConnectionError, QStringLiteral("08007")));
  } else {
    setLastError(engine);
  }
  return false;
}

bool ServerDriver::rollbackTransaction() {
  // A transaction whose session ended was rolled back by the server.
  if (transactionLost_ || (transaction_ && sessionGone())) {
    transaction_ = transactionLost_ = false;
    return true;
  }
  const bool ok = session_.rollback();
  transaction_ = false;
  if (!ok) setLastError(session_.lastError());
  return ok;
}

QStringList ServerDriver::tables(QSql::TableType type) const { return session_.driver()->tables(type); }
QSqlRecord ServerDriver::record(const QString& table) const { return session_.driver()->record(table); }
QString ServerDriver::formatValue(const QSqlField& field, bool trimStrings) const {
  return session_.driver()->formatValue(field, trimStrings);
}
QString ServerDriver::escapeIdentifier(const QString& identifier, IdentifierType type) const {
  return session_.driver()->escapeIdentifier(identifier, type);
}
QVariant ServerDriver::handle() const { return session_.driver() ? session_.driver()->handle() : QVariant(); }
