// The sitting's small web server: the subject's page and its JSON calls under each place's token,
// on the chosen local-network addresses only, while the sitting is open.
#pragma once

#include "sitting/Certificate.h"
#include "sitting/SittingStore.h"

#include <QAbstractHttpServer>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QHttpServerResponder>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QTcpSocket>
#include <optional>
#include <vector>

class QTcpServer;

namespace Sitting {

class Live;

// This machine's addresses a sitting may listen on: the IPv4 and IPv6 addresses of its interfaces
// that are up and belong to a local network (private ranges, link-local, unique local), loopback first.
QList<QHostAddress> localAddresses();
// True for a loopback address or one of localAddresses().
bool mayListenOn(const QHostAddress& address);
// "http://192.168.1.20:8399" (IPv6 in brackets), or https://.
QString baseUrl(const QHostAddress& address, quint16 port, bool https = false);
// The port of the settings (0: any free port), or the default when the setting is no port number.
quint16 settingsPort();
// The setting SittingHttps: true when the sitting is served over HTTPS with the program's certificate.
bool settingsHttps();

class Server : public QAbstractHttpServer {
  Q_OBJECT
 public:
  struct Limits {
    int maxBody = 4096;         // bytes of one call's body
    int maxPending = 65536;     // bytes a connection may send before it is answered
    int maxConnections = 1000;  // at once, all addresses together
    int maxPerAddress = 32;     // at once from one address
    int headerMs = 10000;       // a request begun must have come whole within this time
    int idleMs = 30000;         // a connection that begins no request for this long is closed
    double perSecond = 20;      // calls under one token, refilled; and under every unknown token
    double burst = 60;          // of one address together
    int maxKeys = 4096;         // allowances kept at once, tokens and addresses together
  };

  explicit Server(Live* live, QObject* parent = nullptr);
  ~Server() override;

  // Listens on each address at the port (0: a free one, the first address choosing it). Each address
  // must pass mayListenOn. False, listening nowhere, with a Chinese reason.
  bool start(const QList<QHostAddress>& addresses, quint16 port, QString* error = nullptr);
  // Stops listening and drops every connection.
  void stop();
  bool listening() const { return !tcp_.isEmpty(); }
  quint16 port() const { return port_; }
  void setLimits(const Limits& limits) { limits_ = limits; }
  // Serves HTTPS with this certificate from the next start on (plain HTTP without one).
  void setIdentity(const Identity& identity) { identity_ = identity; }
  bool https() const { return identity_.has_value(); }

  // Refusals logged since the start (a wrong, used or missing token), for the window and the tests.
  int refusals() const { return refusals_; }
  // Allowances kept just now (known tokens and addresses).
  int keysHeld() const { return int(buckets_.size()); }

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

 private:
  bool allow(const QString& key);
  // The allowance a call is counted against: its token's own for a token this opening gave out or one
  // that has opened a place, else one for everything unknown, wrong or missing from its address.
  bool admit(const QString& token, const QString& from);
  // Stores the answers that came in since the last time in one transaction and answers each call.
  void flush();
  void refuse(const QHttpServerRequest& request, QTcpSocket* socket, int status, const QString& why,
              const QString& token);

  Live* live_;
  Limits limits_;
  std::optional<Identity> identity_;
  QList<QTcpServer*> tcp_;
  quint16 port_ = 0;
  struct Bucket {
    double tokens = 0;
    QElapsedTimer since;
  };
  QHash<QString, Bucket> buckets_;
  QSet<QString> known_;                // tokens that opened a place (or found it closed) since the start
  QHash<QString, qint64> lastLogged_;  // by remote address: refusals are logged at most once a second
  QElapsedTimer clock_;
  struct Pending {
    Store::Answer answer;
    QHttpServerResponder responder;
    QPointer<QTcpSocket> socket;
  };
  std::vector<Pending> pending_;
  bool flushing_ = false;
  int refusals_ = 0;
};

}  // namespace Sitting
