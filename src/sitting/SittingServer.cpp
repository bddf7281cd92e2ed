// Routing, limits and refusals of the sitting's web server.
#include "sitting/SittingServer.h"

#include "core/base/Log.h"
#include "core/base/Settings.h"
#include "sitting/LiveSitting.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkInterface>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <algorithm>
#include <utility>

namespace Sitting {
namespace {
using Status = QHttpServerResponder::StatusCode;
// The timer of a connection's header and idle times, a child of its socket.
constexpr char kDeadline[] = "deadline";

// A listening socket that keeps what one connection may send unanswered within bounds: the HTTP
// parser holds a request whole in memory, so an endless one is cut off here, before it is parsed.
class GuardedTcpServer : public QTcpServer {
 public:
  GuardedTcpServer(const Server::Limits& limits, int* connections, QHash<QString, int>* perAddress,
                   const std::optional<Identity>& identity, QObject* parent)
      : QTcpServer(parent), limits_(limits), connections_(connections), perAddress_(perAddress), identity_(identity) {}

 protected:
  void incomingConnection(qintptr descriptor) override {
    QTcpSocket* socket = nullptr;
    if (identity_) {
      auto* tls = new QSslSocket(this);
      tls->setLocalCertificate(identity_->certificate);
      tls->setPrivateKey(identity_->key);
      tls->setPeerVerifyMode(QSslSocket::VerifyNone);
      socket = tls;
    } else {
      socket = new QTcpSocket(this);
    }
    if (!socket->setSocketDescriptor(descriptor)) {
      delete socket;
      return;
    }
    // The HTTP parser reads only what the encryption has let through.
    if (identity_) {
      auto* tls = static_cast<QSslSocket*>(socket);
      connect(tls, &QSslSocket::sslErrors, tls, [tls] { tls->abort(); });
      connect(tls, &QSslSocket::errorOccurred, tls, [tls](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::SslHandshakeFailedError) tls->abort();
      });
      tls->startServerEncryption();
    }
    // One address cannot take the connections of all the others.
    const QString from = socket->peerAddress().toString();
    if (*connections_ >= limits_.maxConnections || perAddress_->value(from) >= limits_.maxPerAddress) {
      socket->abort();
      socket->deleteLater();
      return;
    }
    // A reply goes out as a head and a body: without this the second waits for the phone's delayed
    // acknowledgement of the first.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    ++*connections_;
    ++(*perAddress_)[from];
    // Counted out as soon as it is gone, not only when it is deleted later.
    auto counted = std::make_shared<bool>(true);
    const auto countOut = [counter = connections_, perAddress = perAddress_, from, counted] {
      if (!std::exchange(*counted, false)) return;
      --*counter;
      if (--(*perAddress)[from] <= 0) perAddress->remove(from);
    };
    connect(socket, &QAbstractSocket::disconnected, this, countOut);
    connect(socket, &QObject::destroyed, this, countOut);
    // A connection that begins no request closes after the idle time; one that has begun a request
    // must bring it whole within the header time, however slowly it trickles in. The clock stops
    // while the request is answered and starts again, idle, once the answer is out.
    auto* deadline = new QTimer(socket);
    deadline->setObjectName(QString::fromLatin1(kDeadline));
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, socket, [socket] {
      qCWarning(lcCore) << "sitting: a connection from" << socket->peerAddress().toString()
                        << "was closed: too slow or idle";
      socket->abort();
    });
    deadline->start(limits_.idleMs);
    auto pending = std::make_shared<qint64>(0);
    const int limit = limits_.maxPending, headerMs = limits_.headerMs, idleMs = limits_.idleMs;
    connect(socket, &QTcpSocket::readyRead, socket, [socket, pending, limit, deadline, headerMs] {
      if (*pending == 0) deadline->start(headerMs);
      *pending += socket->bytesAvailable();
      if (*pending > limit) {
        qCWarning(lcCore) << "sitting: a connection from" << socket->peerAddress().toString() << "sent more than"
                          << limit << "bytes unanswered and was closed";
        socket->abort();
      }
    });
    connect(socket, &QTcpSocket::bytesWritten, socket, [socket, pending, deadline, idleMs] {
      *pending = 0;
      if (socket->bytesToWrite() == 0) deadline->start(idleMs);
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    addPendingConnection(socket);
  }

 private:
  Server::Limits limits_;
  int* connections_;
  QHash<QString, int>* perAddress_;
  std::optional<Identity> identity_;
};

int g_connections = 0;
QHash<QString, int> g_perAddress;

bool localRange(const QHostAddress& a) {
  if (a.isLoopback()) return true;
  if (a.protocol() == QAbstractSocket::IPv4Protocol) {
    const quint32 v = a.toIPv4Address();
    return (v >> 24) == 10 || (v >> 20) == ((172u << 4) | 1u) || (v >> 16) == ((192u << 8) | 168u) ||
           (v >> 16) == ((169u << 8) | 254u);
  }
  return a.isLinkLocal() || a.isUniqueLocalUnicast();
}

QByteArray resource(const QString& name) {
  QFile f(QStringLiteral(":/sitting/") + name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString htmlEscaped(const QString& s) { return s.toHtmlEscaped(); }

// A plain page of our own: a title and one line, nothing else.
QByteArray plainPage(const QString& title, const QString& line) {
  // Both texts are escaped first, then put in by a single arg() call: it replaces in one pass, so
  // a "%2" inside the title is not taken for a placeholder.
  return QStringLiteral(
             "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
             "<title>%1</title><link rel=\"stylesheet\" href=\"/static/sitting.css\"></head>"
             "<body><main class=\"plain\"><h1>%1</h1><p>%2</p></main></body></html>")
      .arg(htmlEscaped(title), htmlEscaped(line))
      .toUtf8();
}

// Every answer names its kind and keeps the page to itself: no caching of the calls, no referrer (the
// token is in the address), nothing loaded from elsewhere, no framing.
void send(QHttpServerResponder& r, const QByteArray& type, const QByteArray& body, Status status,
          const QByteArray& cookie = {}) {
  // The responder writes in the order of these calls, so the status line comes first and the body
  // last. The length is that of the encoded bytes, not of the characters.
  r.writeStatusLine(status);
  r.writeHeader("Content-Type", type);
  r.writeHeader("Cache-Control", "no-store");
  r.writeHeader("X-Content-Type-Options", "nosniff");
  r.writeHeader("Referrer-Policy", "no-referrer");
  r.writeHeader("X-Frame-Options", "DENY");
  r.writeHeader("Content-Security-Policy",
                "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
                "base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
  if (!cookie.isEmpty()) r.writeHeader("Set-Cookie", cookie);
  r.writeHeader("Content-Length", QByteArray::number(body.size()));
  r.writeBody(body);
}

void sendJson(QHttpServerResponder& r, int status, const QJsonObject& body, const QByteArray& cookie = {}) {
  send(r, "application/json; charset=utf-8", QJsonDocument(body).toJson(QJsonDocument::Compact), Status(status),
       cookie);
}

// The browser's own key, kept in a cookie of ours; "" when the request brings none of that form.
const QByteArray kDeviceCookie = "mmpi_device";
QString deviceOf(const QHttpServerRequest& request) {
  // Goes through the "name=value" parts of the header and takes the first one with our name whose
  // value is shaped like a token. A malformed one is passed over, and the search goes on.
  for (const QByteArray& part : request.value("Cookie").split(';')) {
    const QByteArray kv = part.trimmed();
    if (kv.startsWith(QByteArray(kDeviceCookie + '='))) {
      const QString value = QString::fromLatin1(kv.mid(kDeviceCookie.size() + 1));
      if (tokenShaped(value)) return value;
    }
  }
  return {};
}
}  // namespace

// Loopback is put in once at the front and skipped in the loop, so the list is never empty and
// does not repeat it. Interfaces that are down or not running are left out, as are addresses
// outside localRange().
QList<QHostAddress> localAddresses() {
  QList<QHostAddress> out{QHostAddress(QHostAddress::LocalHost)};
  for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
    if (!(i.flags() & QNetworkInterface::IsUp) || !(i.flags() & QNetworkInterface::IsRunning)) continue;
    for (const QNetworkAddressEntry& e : i.addressEntries()) {
      QHostAddress a = e.ip();
      if (a.isLoopback() || !localRange(a)) continue;
      out << a;
    }
  }
  return out;
}

bool mayListenOn(const QHostAddress& address) {
  if (address.isLoopback()) return true;
  const QList<QHostAddress> all = localAddresses();
  return std::any_of(all.begin(), all.end(), [&](const QHostAddress& a) { return a.isEqual(address); });
}

QString baseUrl(const QHostAddress& address, quint16 port, bool https) {
  QHostAddress a = address;
  a.setScopeId(QString());
  const QString host =
      a.protocol() == QAbstractSocket::IPv6Protocol ? QStringLiteral("[%1]").arg(a.toString()) : a.toString();
  return QStringLiteral("%1://%2:%3").arg(https ? QStringLiteral("https") : QStringLiteral("http"), host).arg(port);
}

quint16 settingsPort() {
  bool ok = false;
  const int port = Settings::text(Settings::Key::SittingPort).toInt(&ok);
  // toInt() also gives 0 for text that is no number, so ok is what tells a chosen 0 from a bad
  // entry. "70000" or "abc" falls back to the default port.
  if (ok && port >= 0 && port < 65536) return quint16(port);  // 0: a free port the system chooses
  return quint16(Settings::defaultText(Settings::Key::SittingPort).toInt());
}

// Anything but "true", whatever its case and surrounding spaces, means plain HTTP, an empty
// setting included.
bool settingsHttps() {
  return Settings::text(Settings::Key::SittingHttps).trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// The clock must run from the start, because refuse() measures the gap between two log lines with
// it.
Server::Server(Live* live, QObject* parent) : QAbstractHttpServer(parent), live_(live) { clock_.start(); }

Server::~Server() { stop(); }

bool Server::start(const QList<QHostAddress>& addresses, quint16 port, QString* error) {
  stop();
  auto fail = [&](const QString& why) {
    stop();
    if (error) *error = why;
    return false;
  };
  if (addresses.isEmpty()) return fail(QStringLiteral("请选择至少一个本机局域网地址。"));
  quint16 chosen = port;
  for (const QHostAddress& a : addresses) {
    if (!mayListenOn(a))
      return fail(QStringLiteral("%1 不是本机的局域网地址，团体施测不在这个地址上提供服务。").arg(a.toString()));
    auto* tcp = new GuardedTcpServer(limits_, &g_connections, &g_perAddress, identity_, this);
    if (!tcp->listen(a, chosen)) {
      const QString why = tcp->errorString();
      delete tcp;
      return fail(QStringLiteral("无法在 %1 的端口 %2 上提供服务：%3。可在设置中换一个端口。")
                      .arg(a.toString())
                      .arg(chosen)
                      .arg(why));
    }
    chosen = tcp->serverPort();
    bind(tcp);
    tcp_ << tcp;
  }
  port_ = chosen;
  refusals_ = 0;
  qCInfo(lcCore) << "sitting" << live_->sitting() << "served on port" << port_;
  return true;
}

void Server::stop() {
  for (QTcpServer* tcp : std::as_const(tcp_)) {
    tcp->close();
    for (QTcpSocket* s : tcp->findChildren<QTcpSocket*>()) s->abort();
    tcp->deleteLater();
  }
  tcp_.clear();
  buckets_.clear();
  known_.clear();
  pending_.clear();  // their connections are gone: nothing was stored, and the pages send them again
}

bool Server::allow(const QString& key) {
  if (!buckets_.contains(key) && buckets_.size() >= limits_.maxKeys) {
    // Full: the allowances that have filled up again are as good as new and go; when none has, the
    // newcomer waits for one.
    for (auto i = buckets_.begin(); i != buckets_.end();)
      if (std::min(limits_.burst, i->tokens + i->since.elapsed() / 1000.0 * limits_.perSecond) >= limits_.burst)
        i = buckets_.erase(i);
      else
        ++i;
    if (buckets_.size() >= limits_.maxKeys) return false;
  }
  Bucket& b = buckets_[key];
  if (!b.since.isValid()) {
    b.tokens = limits_.burst;
    b.since.start();
  } else {
    b.tokens = std::min(limits_.burst, b.tokens + b.since.restart() / 1000.0 * limits_.perSecond);
  }
  if (b.tokens < 1) return false;
  b.tokens -= 1;
  return true;
}

bool Server::admit(const QString& token, const QString& from) {
  if (tokenShaped(token) && (live_->issued(token) || known_.contains(token))) return allow(token);
  return allow(QStringLiteral("addr ") + from);
}

void Server::refuse(const QHttpServerRequest& request, QTcpSocket* socket, int status, const QString& why,
                    const QString& token) {
  ++refusals_;
  const QString from = request.remoteAddress().toString();
  const qint64 t = clock_.elapsed();
  auto last = lastLogged_.find(from);
  if (last == lastLogged_.end() || t - *last >= 1000) {
    if (lastLogged_.size() >= limits_.maxKeys) lastLogged_.clear();
    lastLogged_.insert(from, t);
    // The token only by its first characters: a log is no place for a key.
    qCWarning(lcCore).noquote() << "sitting: refused" << request.url().path().section(QLatin1Char('/'), 1, 1) << "from"
                                << from << "token" << tokenForLog(token) << "-" << why;
  }
  auto r = makeResponder(request, socket);
  const bool api = request.url().path().startsWith(QLatin1String("/api/"));
  if (api)
    sendJson(r, status, QJsonObject{{QStringLiteral("error"), why}});
  else
    send(r, "text/html; charset=utf-8", plainPage(QStringLiteral("无法打开"), why), Status(status));
}

bool Server::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
  if (auto* deadline = socket->findChild<QTimer*>(QString::fromLatin1(kDeadline))) deadline->stop();
  const QString path = request.url().path();
  const QStringList parts = path.split(QLatin1Char('/'));  // "", kind, token, call
  const QString kind = parts.value(1), token = parts.value(2), call = parts.value(3);
  const bool get = request.method() == QHttpServerRequest::Method::Get;
  const bool post = request.method() == QHttpServerRequest::Method::Post;

  if (request.body().size() > limits_.maxBody) {
    auto r = makeResponder(request, socket);
    sendJson(r, 413, QJsonObject{{QStringLiteral("error"), QStringLiteral("提交的内容太大。")}});
    return true;
  }
  if (kind == QLatin1String("static") && get && parts.size() == 3) {
    const bool css = token == QLatin1String("sitting.css"), js = token == QLatin1String("sitting.js");
    if (css || js) {
      auto r = makeResponder(request, socket);
      send(r, css ? "text/css; charset=utf-8" : "text/javascript; charset=utf-8", resource(token), Status::Ok);
      return true;
    }
  }
  if (path == QLatin1String("/favicon.ico")) {
    auto r = makeResponder(request, socket);
    r.write(Status::NotFound);
    return true;
  }
  const bool placeKind = kind == QLatin1String("p") || kind == QLatin1String("api");
  if (!placeKind && kind != QLatin1String("s")) {
    refuse(request, socket, 404, QStringLiteral("没有这个页面。"), {});
    return true;
  }
  // An allowance of its own for each token that opened a place; all the rest from one address share one.
  if (!admit(token, request.remoteAddress().toString())) {
    auto r = makeResponder(request, socket);
    sendJson(r, 429, QJsonObject{{QStringLiteral("error"), QStringLiteral("操作太快，请稍候再试。")}});
    return true;
  }

  // A browser without our key gets one with this reply; the personal data bind the place to it.
  QString device = deviceOf(request);
  const bool keptCookie = !device.isEmpty();
  QByteArray cookie;
  if (device.isEmpty()) {
    device = newToken();
    cookie =
        QByteArray(kDeviceCookie + '=' + device.toLatin1() + "; Path=/; HttpOnly; SameSite=Strict; Max-Age=604800") +
        (https() ? "; Secure" : "");
  }

  if (kind == QLatin1String("s")) {
    if (token.isEmpty() || token != live_->wholeToken() || parts.size() != 3 || !get) {
      refuse(request, socket, 404, QStringLiteral("地址无效，请向主试人员询问。"), token);
      return true;
    }
    // A place goes only to a browser that keeps our cookie: the first call without one is sent back
    // here with the cookie, and a second without it is asked to allow cookies (a client that keeps
    // none would otherwise take a new place at each call).
    if (!keptCookie) {
      auto r = makeResponder(request, socket);
      if (request.query().hasQueryItem(QStringLiteral("cookie"))) {
        send(r, "text/html; charset=utf-8",
             plainPage(QStringLiteral("请允许使用 Cookie"),
                       QStringLiteral("这个浏览器没有保存本页的 Cookie，无法分配名额。请在浏览器设置中允许本网站使用 "
                                      "Cookie（或换一个浏览器），然后重新扫描二维码。")),
             Status::Ok);
        return true;
      }
      r.writeStatusLine(Status::SeeOther);
      r.writeHeader("Location", "/s/" + token.toLatin1() + "?cookie=1");
      r.writeHeader("Cache-Control", "no-store");
      r.writeHeader("Referrer-Policy", "no-referrer");
      r.writeHeader("Set-Cookie", cookie);
      r.writeHeader("Content-Length", "0");
      r.writeBody(QByteArray());
      return true;
    }
    const QString next = live_->handOut(device);
    if (next.isEmpty()) {
      auto r = makeResponder(request, socket);
      send(r, "text/html; charset=utf-8",
           plainPage(QStringLiteral("名额已满"), QStringLiteral("这次团体施测的名额都已发放，请向主试人员询问。")),
           Status::Ok);
      return true;
    }
    auto r = makeResponder(request, socket);
    r.writeStatusLine(Status::SeeOther);
    r.writeHeader("Location", "/p/" + next.toLatin1());
    r.writeHeader("Cache-Control", "no-store");
    r.writeHeader("Referrer-Policy", "no-referrer");
    if (!cookie.isEmpty()) r.writeHeader("Set-Cookie", cookie);
    r.writeHeader("Content-Length", "0");
    r.writeBody(QByteArray());
    return true;
  }

  // The calls: reads by GET, changes by POST with a JSON object (a page elsewhere cannot send one
  // without asking first, and nothing here answers such a question). Answers wait for the few others
  // that come in at the same moment and are stored with them; any other call first stores those, so
  // that what it reads of the place is up to date.
  QJsonParseError parseError;
  const QJsonDocument doc = post ? QJsonDocument::fromJson(request.body(), &parseError) : QJsonDocument();
  const bool json = post && request.value("Content-Type").startsWith("application/json") &&
                    parseError.error == QJsonParseError::NoError && doc.isObject();
  const bool api = kind == QLatin1String("api");
  const bool answerCall = api && json && call == QLatin1String("answer");
  const bool stateCall = api && get && call == QLatin1String("state");
  if (api && !answerCall) flush();
  // The token is looked up once; what was found goes on to the call.
  Place place;
  const Live::Refusal why = live_->resolve(token, device, &place, stateCall);
  if (why == Live::Refusal::None || why == Live::Refusal::Closed || why == Live::Refusal::OtherDevice)
    known_.insert(token);
  if (why != Live::Refusal::None) {
    // The page itself cannot try again before it is loaded: its subject reloads it.
    const bool page = kind == QLatin1String("p") && why == Live::Refusal::Unavailable;
    refuse(request, socket, Live::refusalStatus(why),
           page ? QStringLiteral("暂时无法连接数据库，请稍后刷新本页。") : Live::refusalText(why), token);
    return true;
  }

  if (kind == QLatin1String("p")) {
    if (!get || parts.size() != 3) {
      refuse(request, socket, 404, QStringLiteral("没有这个页面。"), token);
      return true;
    }
    auto r = makeResponder(request, socket);
    send(r, "text/html; charset=utf-8", resource(QStringLiteral("sitting.html")), Status::Ok, cookie);
    return true;
  }

  if (answerCall) {
    Store::Answer answer;
    const Live::Reply checked = live_->checkAnswer(place, doc.object(), &answer);
    if (checked.status != 200) {
      auto r = makeResponder(request, socket);
      sendJson(r, checked.status, checked.body);
      return true;
    }
    pending_.push_back(Pending{answer, makeResponder(request, socket), QPointer<QTcpSocket>(socket)});
    if (pending_.size() == 1) QTimer::singleShot(0, this, &Server::flush);
    return true;
  }
  Live::Reply reply{404, QJsonObject{{QStringLiteral("error"), QStringLiteral("没有这个操作。")}}};
  if (get && call == QLatin1String("items")) {
    QJsonArray items;
    for (const QString& t : live_->items()) items.append(t);
    reply = {200, QJsonObject{{QStringLiteral("items"), items}}};
  } else if (stateCall) {
    reply = live_->state(place);
  } else if (post) {
    if (!json)
      reply = {400, QJsonObject{{QStringLiteral("error"), QStringLiteral("提交的内容无法识别。")}}};
    else if (call == QLatin1String("data"))
      reply = live_->enterData(place, doc.object(), device);
    else if (call == QLatin1String("finish"))
      reply = live_->finish(place);
    else if (call == QLatin1String("consent"))
      reply = live_->agree(place, doc.object());
    else if (call == QLatin1String("decline"))
      reply = live_->decline(place);
  }
  auto r = makeResponder(request, socket);
  sendJson(r, reply.status, reply.body, cookie);
  return true;
}

// Stores the waiting answers in one call and replies to each phone. Runs from the timer or
// directly from handleRequest(), so it may find nothing left to do.
void Server::flush() {
  if (pending_.empty() || flushing_) return;
  flushing_ = true;
  std::vector<Pending> batch;
  // Swapped out before storing, so that an answer arriving meanwhile goes into a fresh list and
  // does not disturb the one being worked on.
  batch.swap(pending_);
  QList<Store::Answer> answers;
  for (const Pending& p : batch) answers << p.answer;
  const QList<Live::Reply> replies = live_->storeAnswers(answers);
  // Replies are matched to answers by position, so storeAnswers() must keep the batch's order. A
  // phone that has gone gets no reply, but its answer was handed over for storing like the others.
  for (size_t i = 0; i < batch.size(); ++i)
    if (batch[i].socket && batch[i].socket->state() == QAbstractSocket::ConnectedState)
      sendJson(batch[i].responder, replies.value(qsizetype(i)).status, replies.value(qsizetype(i)).body);
  flushing_ = false;
  // Answers that came in during the batch may have had their timer fire while flushing_ was set,
  // which did nothing, so a new one is set here. A timer too many finds an empty list and returns.
  if (!pending_.empty()) QTimer::singleShot(0, this, &Server::flush);
}

// The base class calls this for a request that handleRequest() leaves unhandled; it is counted and
// logged like any other refusal.
void Server::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
  refuse(request, socket, 404, QStringLiteral("没有这个页面。"), {});
}

}  // namespace Sitting
