// The connection to the server as every caller sees it: Qt's PostgreSQL driver underneath, opened
// again when the server went away, each statement sent once more where that cannot do it twice.
#pragma once

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QString>
#include <functional>

class ServerDriver : public QSqlDriver {
 public:
  // Opens the session underneath (Qt's PostgreSQL connection) with its settings; false with a
  // Chinese message.
  using Connect = std::function<bool(QSqlDatabase& session, QString* error)>;
  // storeName: what messages call the server ("数据库服务器 user@host/db").
  ServerDriver(const QString& storeName, Connect connect);
  ~ServerDriver() override;

  // The driver of this connection, or null for one of another kind.
  static ServerDriver* of(const QSqlDatabase& db);

  bool hasFeature(DriverFeature f) const override;
  bool open(const QString& db, const QString& user, const QString& password, const QString& host, int port,
            const QString& options) override;
  void close() override;
  QSqlResult* createResult() const override;
  bool beginTransaction() override;
  bool commitTransaction() override;
  bool rollbackTransaction() override;
  QStringList tables(QSql::TableType type) const override;
  QSqlRecord record(const QString& table) const override;
  QString formatValue(const QSqlField& field, bool trimStrings) const override;
  QString escapeIdentifier(const QString& identifier, IdentifierType type) const override;
  QVariant handle() const override;

  // Before a statement: a session the server ended is opened again, unless a transaction was open in
  // it, which is gone with it. False (with lastError set) when the statement cannot run.
  bool ready();
  // Whether the failure just seen means the session is gone (the server shut down, the connection
  // broke), and whether the server said it ended the session before doing the statement.
  bool lost(const QSqlError& error) const;
  static bool endedByServer(const QSqlError& error);
  // After a statement that failed because the session was lost outside a transaction: a new session.
  bool reopen();
  // A transaction is open (begun and neither committed nor rolled back, even if its session is gone).
  bool inTransaction() const { return transaction_; }
  // Counts the transactions whose session ended before their commit was sent: none of them was
  // stored, and each may be written again from its beginning.
  quint64 transactionsLost() const { return transactionsLost_; }
  QSqlDatabase session() const { return session_; }
  // The Chinese error that stands in for the engine's words when the session was lost; the words
  // go to the log.
  QSqlError lostError(const QSqlError& engine, bool transactionLost, bool reading = false) const;
  // After a statement: whether a transaction is open now (the caller may write BEGIN, COMMIT,
  // ROLLBACK itself), and whether a session that ended took one with it.
  void noteResult(bool ok, bool wasInTransaction);

 private:
  bool sessionGone() const;
  QString storeName_;
  Connect connect_;
  QSqlDatabase session_;
  bool transaction_ = false;
  bool transactionLost_ = false;  // the session of the open transaction ended: only its end is taken
  quint64 transactionsLost_ = 0;
  void loseTransaction();
};
