// The sitting's web server on the loopback address, driven by plain HTTP clients: forty subjects at
// once on either store (TestServer), refusals, bad input, limits, and a server stopped and reopened.
#include "sitting/LiveSitting.h"
#include "sitting/SittingServer.h"
#include "support/SittingFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTimer>
#include <functional>

using namespace Sitting;
using SittingFixture::fields;
using SittingFixture::pattern;

namespace {
const QHostAddress kLoopback(QHostAddress::LocalHost);

// What a finished reply leaves behind. A status of 0 means that no HTTP answer came at all, as
// when nothing listens on the port, because Qt then has no status attribute and toInt() gives 0.
struct Got {
  int status = 0;
  QByteArray body;
  QByteArray type;
  QByteArray location;  // where a redirect sends the browser
  // A body that is not JSON, or whose top level is an array, gives an empty object. A lookup in it
  // yields an empty string or 0, so a comparison fails with a readable value and nothing crashes.
  QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// Call once for each reply: readAll() drains the body, and the reply is given up here. It is
// deleted later and not at once because Subject calls this from inside the reply's own finished
// signal.
Got finished(QNetworkReply* reply) {
  Got g;
  g.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  g.body = reply->readAll();
  g.type = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
  g.location = reply->rawHeader("Location");
  reply->deleteLater();
  return g;
}

// One request, waited for.
Got fetch(QNetworkAccessManager& net, const QString& url, const QByteArray* body = nullptr,
          const QByteArray& type = "application/json") {
  QNetworkRequest request{QUrl(url)};
  // Redirects are left to the caller. If Qt followed them, the 303 from the sitting's address and
  // its Location header would be replaced by the page they lead to.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  QNetworkReply* reply;
  // A null pointer means GET. A pointer to an empty body would still be sent as a POST.
  if (body) {
    request.setHeader(QNetworkRequest::ContentTypeHeader, type);
    reply = net.post(request, *body);
  } else {
    reply = net.get(request);
  }
  // The reply signals from the event loop, so connecting after the request was sent misses
  // nothing: finished cannot be delivered before exec() runs.
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  return finished(reply);
}

QByteArray json(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// The whole sitting's address opened as a browser opens it: the first answer hands it our cookie and
// sends it back to the same address, where a place is given.
Got scan(QNetworkAccessManager& net, const QString& whole) {
  const Got first = fetch(net, whole);
  if (first.status != 303 || !first.location.startsWith("/s/")) return first;
  return fetch(net, QUrl(whole).resolved(QUrl(QString::fromLatin1(first.location))).toString());
}

// The item goes as a JSON number and the code as a string of one character: answerBody(11, '1')
// gives {"answer":"1","item":11}.
QByteArray answerBody(int item, char code) {
  return json({{QStringLiteral("item"), item}, {QStringLiteral("answer"), QString(QLatin1Char(code))}});
}

// The tests count places by number from 1, while placeToken() wants the id in the store, so the
// place is looked up first. The result is empty when no place has that number.
QString tokenOf(const Live& live, int number) {
  for (const Place& p : live.places())
    if (p.number == number) return live.placeToken(p.id);
  return {};
}

// A subject on a phone of their own: page, state, data, the answers one by one, finish; each call
// sent when the one before has been answered.
class Subject : public QObject {
 public:
  Subject(const QString& base, const QString& token, int number, const QByteArray& answers)
      : base_(base), token_(token), number_(number), answers_(answers) {}
  // Sends only the first request and returns. The handlers of the replies send the rest, so
  // calling begin() on many subjects in a row sets them all going side by side.
  void begin() { next(); }
  // Set after the finish call is answered and also at the first refusal, so a failed subject ends
  // the wait early. Whether the run went well is told by fault, which stays empty only when no
  // reply was refused.
  bool done = false;
  QString fault;

 private:
  void send(const QString& call, const QByteArray* body, std::function<void(const Got&)> then) {
    QNetworkRequest request{QUrl(base_ + call)};
    QNetworkReply* reply;
    if (body) {
      request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
      reply = net_.post(request, *body);
    } else {
      reply = net_.get(request);
    }
    connect(reply, &QNetworkReply::finished, this, [this, reply, then] {
      const Got g = finished(reply);
      if (g.status != 200) {
        fault = QStringLiteral("%1 at step %2: %3").arg(g.status).arg(step_).arg(QString::fromUtf8(g.body));
        done = true;
        return;
      }
      then(g);
    });
  }
  void next() {
    const int step = step_++;
    const QString api = QStringLiteral("/api/") + token_ + QLatin1Char('/');
    if (step == 0) return send(QStringLiteral("/p/") + token_, nullptr, [this](const Got&) { next(); });
    if (step == 1) return send(api + QStringLiteral("state"), nullptr, [this](const Got&) { next(); });
    if (step == 2) {
      body_ = json(SittingFixture::agreement());
      return send(api + QStringLiteral("consent"), &body_, [this](const Got&) { next(); });
    }
    if (step == 3) {
      body_ = json(fields(number_, number_ % 2 ? QStringLiteral("男") : QStringLiteral("女")));
      return send(api + QStringLiteral("data"), &body_, [this](const Got&) { next(); });
    }
    while (item_ <= 399 && answers_[item_ - 1] == '0') ++item_;
    if (item_ <= 399) {
      body_ = answerBody(item_, answers_[item_ - 1]);
      ++item_;
      return send(api + QStringLiteral("answer"), &body_, [this](const Got&) { next(); });
    }
    if (!finishing_) {
      finishing_ = true;
      body_ = "{}";
      return send(api + QStringLiteral("finish"), &body_, [this](const Got&) { done = true; });
    }
  }

  // A manager has its own cookie jar, and a place belongs to the browser whose cookie it was bound
  // to. With one manager shared by all subjects the server would see a single browser.
  QNetworkAccessManager net_;
  QString base_, token_;
  int number_;
  QByteArray answers_, body_;
  int step_ = 0, item_ = 1;
  bool finishing_ = false;
};

// Runs the event loop in slices of at most 20 ms, so replies keep arriving while the condition is
// tested again and again. The condition is tested once more at the end, so one that comes true
// just at the limit still counts.
bool waitFor(const std::function<bool()>& ready, int ms = 120000) {
  QElapsedTimer t;
  t.start();
  while (!ready() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return ready();
}

// Every phone of the tests comes from the loopback address: one address is given room for all.
Server::Limits roomy() {
  Server::Limits l;
  l.perSecond = l.burst = 100000;
  l.maxPerAddress = l.maxConnections;
  return l;
}

class SittingHttpOn : public ::testing::TestWithParam<StoreKind> {};
}  // namespace

TEST_P(SittingHttpOn, FortySubjectsAtOnceKeepTheirAnswersApart) {
  TestStore store(GetParam());
  // The second argument of pattern() leaves that many items at the end unanswered, here 391. With
  // eight answers each, a subject makes 12 requests (page, state, data, eight answers, finish),
  // which comes to 480 for all forty.
  constexpr int kSubjects = 40, kAnswered = 8;
  const qint64 id = Store::create(QStringLiteral("初二年级"), kSubjects, QString(), QStringLiteral("王"));
  ASSERT_GT(id, 0);
  std::unique_ptr<Live> live = Live::open(id);
  ASSERT_TRUE(live);
  // The server is given a bare pointer, so live must outlive it. Declared in this order, the
  // server is destroyed first, then the sitting, then the store.
  Server server(live.get());
  server.setLimits(roomy());
  QString error;
  // Port 0 lets the system choose a free port, so tests running side by side do not collide. The
  // port has to be read back from the server once it has started.
  ASSERT_TRUE(server.start({kLoopback}, 0, &error)) << error.toStdString();
  const QString base = baseUrl(kLoopback, server.port());

  std::vector<std::unique_ptr<Subject>> subjects;
  for (int n = 1; n <= kSubjects; ++n)
    subjects.push_back(std::make_unique<Subject>(base, tokenOf(*live, n), n, pattern(n, 399 - kAnswered)));
  // No events are handled between these calls, so all forty first requests are under way before
  // any reply is looked at.
  for (auto& s : subjects) s->begin();
  ASSERT_TRUE(
      waitFor([&] { return std::all_of(subjects.begin(), subjects.end(), [](const auto& s) { return s->done; }); }));
  for (auto& s : subjects) EXPECT_TRUE(s->fault.isEmpty()) << s->fault.toStdString();

  // Every place is a record with its own answers; a few scored again step by step.
  const QList<Place> places = live->places();
  ASSERT_EQ(places.size(), kSubjects);
  // Name and answers are worked out again from the place's own number and compared with the stored
  // record, so values that ended up under another place are noticed.
  for (const Place& p : places) {
    ASSERT_EQ(p.state, State::Finished) << p.number;
    const SittingFixture::Stored r = SittingFixture::stored(p.record);
    ASSERT_TRUE(r.found) << p.number;
    EXPECT_EQ(r.name, QStringLiteral("受试者%1").arg(p.number));
    EXPECT_EQ(r.answers, pattern(p.number, 399 - kAnswered)) << p.number;
    // Picks places 1, 14, 27 and 40, two of each sex, since odd numbers were sent as 男 and even
    // ones as 女.
    if (p.number % 13 == 1) {
      EXPECT_EQ(r.raw, SittingFixture::reference(r.answers, r.sex).raw) << p.number;
    }
  }
}

TEST_P(SittingHttpOn, AServerStoppedAndASittingReopenedResumeWhereThePhoneWas) {
  TestStore store(GetParam());
  const qint64 id = Store::create(QStringLiteral("复测"), 2, QString(), QStringLiteral("王"));
  std::unique_ptr<Live> live = Live::open(id);
  ASSERT_TRUE(live);
  auto server = std::make_unique<Server>(live.get());
  server->setLimits(roomy());
  ASSERT_TRUE(server->start({kLoopback}, 0));
  const QString token = tokenOf(*live, 1);
  QNetworkAccessManager net;
  QString api = baseUrl(kLoopback, server->port()) + QStringLiteral("/api/") + token + QLatin1Char('/');
  const QByteArray data = json(fields(1, QStringLiteral("女"))), answers = pattern(3);
  const QByteArray agreed = json(SittingFixture::agreement());
  ASSERT_EQ(fetch(net, api + QStringLiteral("consent"), &agreed).status, 200);
  ASSERT_EQ(fetch(net, api + QStringLiteral("data"), &data).status, 200);
  for (int i = 1; i <= 10; ++i) {
    const QByteArray b = answerBody(i, answers[i - 1]);
    ASSERT_EQ(fetch(net, api + QStringLiteral("answer"), &b).status, 200);
  }
  // The counsellor closes the sitting: nothing answers any more.
  server.reset();
  live.reset();
  Db::closeAll();
  const QByteArray b = answerBody(11, '1');
  EXPECT_EQ(fetch(net, api + QStringLiteral("answer"), &b).status, 0);

  live = Live::open(id);
  ASSERT_TRUE(live);
  server = std::make_unique<Server>(live.get());
  server->setLimits(roomy());
  ASSERT_TRUE(server->start({kLoopback}, 0));
  api = baseUrl(kLoopback, server->port()) + QStringLiteral("/api/") + token + QLatin1Char('/');
  const Got state = fetch(net, api + QStringLiteral("state"));
  ASSERT_EQ(state.status, 200);
  EXPECT_EQ(state.json().value(QStringLiteral("resume")).toInt(), 11);
  EXPECT_EQ(state.json().value(QStringLiteral("answers")).toString().toLatin1().left(11), answers.left(10) + '0');
  // The address on another phone (a browser without this one's cookie) opens nothing.
  QNetworkAccessManager stranger;
  const Got elsewhere = fetch(stranger, api + QStringLiteral("state"));
  EXPECT_EQ(elsewhere.status, 403);
  EXPECT_TRUE(elsewhere.json().value(QStringLiteral("error")).toString().contains(QStringLiteral("另一台设备")));
  const QByteArray b2 = answerBody(11, '2');
  EXPECT_EQ(fetch(stranger, api + QStringLiteral("answer"), &b2).status, 403);
}

// A subject who scans the sitting's code again (a closed tab, a second app) goes back to the place
// they hold, before and after their data; each other phone gets a place of its own.
TEST_P(SittingHttpOn, AScanOfTheSittingsCodeAgainGoesBackToTheSamePlace) {
  TestStore store(GetParam());
  const qint64 id = Store::create(QStringLiteral("复扫"), 3, QString(), QStringLiteral("王"));
  std::unique_ptr<Live> live = Live::open(id);
  ASSERT_TRUE(live);
  auto server = std::make_unique<Server>(live.get());
  server->setLimits(roomy());
  ASSERT_TRUE(server->start({kLoopback}, 0));
  const QString base = baseUrl(kLoopback, server->port()), whole = base + QStringLiteral("/s/") + live->wholeToken();
  QNetworkAccessManager phone, other;  // each keeps its own cookies, as a browser does
  const Got first = scan(phone, whole);
  ASSERT_EQ(first.status, 303);
  ASSERT_TRUE(first.location.startsWith("/p/"));
  EXPECT_EQ(scan(phone, whole).location, first.location);
  const Got second = scan(other, whole);
  ASSERT_EQ(second.status, 303);
  EXPECT_NE(second.location, first.location);

  const QString api = base + QStringLiteral("/api/") + QString::fromLatin1(first.location.mid(3)) + QLatin1Char('/');
  const QByteArray data = json(fields(1, QStringLiteral("女"))), agreed = json(SittingFixture::agreement());
  ASSERT_EQ(fetch(phone, api + QStringLiteral("consent"), &agreed).status, 200);
  ASSERT_EQ(fetch(phone, api + QStringLiteral("data"), &data).status, 200);
  EXPECT_EQ(scan(phone, whole).location, first.location);
  // The one place left goes to a third phone, and then the sitting is full for a fourth.
  QNetworkAccessManager third, fourth;
  EXPECT_EQ(scan(third, whole).status, 303);
  const Got full = scan(fourth, whole);
  EXPECT_EQ(full.status, 200);
  EXPECT_TRUE(QString::fromUtf8(full.body).contains(QStringLiteral("名额都已发放")));
  EXPECT_EQ(scan(phone, whole).location, first.location);

  // Reopened, the sitting no longer knows that place's address: the phone gets a new one for the
  // same place, and the old one stops.
  server.reset();
  live = Live::open(id);
  ASSERT_TRUE(live);
  Server reopened(live.get());
  reopened.setLimits(roomy());
  ASSERT_TRUE(reopened.start({kLoopback}, 0));
  const QString base2 = baseUrl(kLoopback, reopened.port());
  const Got again = scan(phone, base2 + QStringLiteral("/s/") + live->wholeToken());
  ASSERT_EQ(again.status, 303);
  EXPECT_NE(again.location, first.location);
  const Got state = fetch(
      phone, base2 + QStringLiteral("/api/") + QString::fromLatin1(again.location.mid(3)) + QStringLiteral("/state"));
  ASSERT_EQ(state.status, 200);
  EXPECT_EQ(state.json().value(QStringLiteral("state")).toString(), QStringLiteral("data"));
  EXPECT_EQ(fetch(phone, base2 + QStringLiteral("/api/") + QString::fromLatin1(first.location.mid(3)) +
                             QStringLiteral("/state"))
                .status,
            404);
}

INSTANTIATE_TEST_SUITE_P(BothStores, SittingHttpOn, ::testing::Values(StoreKind::Files, StoreKind::Server),
                         storeKindName);

namespace {
// Global because Qt takes a plain function pointer as its message handler, and such a function
// cannot capture a local list.
QStringList g_log;
void keepLog(QtMsgType, const QMessageLogContext&, const QString& text) { g_log << text; }
}  // namespace

TEST(SittingHttp, WrongUsedAndMissingTokensBadInputAndFloodsAreRefused) {
  TestStore store(StoreKind::Files);
  QLoggingCategory::setFilterRules(QStringLiteral("mmpi.core.warning=true"));
  g_log.clear();
  const QtMessageHandler before = qInstallMessageHandler(keepLog);
  const qint64 id = Store::create(QStringLiteral("一班"), 2, QString(), QStringLiteral("王"));
  std::unique_ptr<Live> live = Live::open(id);
  ASSERT_TRUE(live);
  Server server(live.get());
  ASSERT_TRUE(server.start({kLoopback}, 0));
  QNetworkAccessManager net;
  const QString base = baseUrl(kLoopback, server.port());
  const QString token = tokenOf(*live, 1), other = tokenOf(*live, 2);

  // The page, its style and script, the items and the state: well under 100 KB together.
  qsizetype firstLoad = 0;
  for (const QString& path :
       QStringList{QStringLiteral("/p/") + token, QStringLiteral("/static/sitting.css"),
                   QStringLiteral("/static/sitting.js"), QStringLiteral("/api/") + token + QStringLiteral("/state"),
                   QStringLiteral("/api/") + token + QStringLiteral("/items")}) {
    const Got g = fetch(net, base + path);
    EXPECT_EQ(g.status, 200) << path.toStdString();
    firstLoad += g.body.size();
  }
  EXPECT_LT(firstLoad, 100 * 1024);
  EXPECT_EQ(fetch(net, base + QStringLiteral("/api/") + token + QStringLiteral("/items"))
                .json()
                .value(QStringLiteral("items"))
                .toArray()
                .size(),
            399);

  // Called directly, past the page: no personal data, no answer and no finish from a place without an
  // agreement, nor an agreement to another version of the notice than the one in force.
  const QString api = base + QStringLiteral("/api/") + token + QLatin1Char('/');
  const QByteArray good = json(fields(1, QStringLiteral("男"))), first = answerBody(1, '1'), none = "{}";
  for (const auto& [call, body] :
       {std::pair{QStringLiteral("data"), &good}, std::pair{QStringLiteral("answer"), &first},
        std::pair{QStringLiteral("finish"), &none}}) {
    const Got refused = fetch(net, api + call, body);
    EXPECT_EQ(refused.status, 409) << call.toStdString();
    EXPECT_TRUE(refused.json().value(QStringLiteral("error")).toString().contains(QStringLiteral("同意")))
        << call.toStdString();
  }
  for (const QJsonObject& stale : {QJsonObject{{QStringLiteral("version"), Consent::noticeVersion() + 1}},
                                   QJsonObject{{QStringLiteral("version"), QStringLiteral("1")}}, QJsonObject{}}) {
    const QByteArray b = json(stale);
    const Got g = fetch(net, api + QStringLiteral("consent"), &b);
    EXPECT_EQ(g.status, 409);
    EXPECT_EQ(g.json().value(QStringLiteral("notice")).toString(), Consent::noticeText());
  }
  EXPECT_FALSE(Store::placeByToken(tokenHash(token))->consent.given());
  EXPECT_EQ(Store::placeByToken(tokenHash(token))->state, State::NotStarted);
  const QByteArray agreed = json(SittingFixture::agreement());
  ASSERT_EQ(fetch(net, api + QStringLiteral("consent"), &agreed).status, 200);
  ASSERT_EQ(fetch(net, base + QStringLiteral("/api/") + other + QStringLiteral("/consent"), &agreed).status, 200);

  // Personal data the desktop refuses: a Chinese message, nothing stored.
  QJsonObject noSex = fields(1, QString());
  const QByteArray bad = json(noSex);
  Got g = fetch(net, base + QStringLiteral("/api/") + token + QStringLiteral("/data"), &bad);
  EXPECT_EQ(g.status, 400);
  EXPECT_EQ(g.json().value(QStringLiteral("error")).toString(), QStringLiteral("请把资料填全！“性别”还没有填写。"));
  for (const auto& [body, type] : {std::pair<QByteArray, QByteArray>{"not json", "application/json"},
                                   {"[1,2]", "application/json"},
                                   {good, "text/plain"},
                                   {good, "application/x-www-form-urlencoded"}}) {
    g = fetch(net, base + QStringLiteral("/api/") + token + QStringLiteral("/data"), &body, type);
    EXPECT_EQ(g.status, 400) << body.toStdString() << " " << type.toStdString();
  }
  const QByteArray huge = json({{QStringLiteral("name"), QString(5000, QLatin1Char('x'))}});
  EXPECT_EQ(fetch(net, base + QStringLiteral("/api/") + token + QStringLiteral("/data"), &huge).status, 413);
  EXPECT_EQ(Store::placeByToken(tokenHash(token))->state, State::NotStarted);

  // A place finished through the pages: its token is used up.
  ASSERT_EQ(fetch(net, base + QStringLiteral("/api/") + other + QStringLiteral("/data"), &good).status, 200);
  const QByteArray empty = "{}";
  ASSERT_EQ(fetch(net, base + QStringLiteral("/api/") + other + QStringLiteral("/finish"), &empty).status, 200);

  const int refusalsBefore = server.refusals();
  const QString wrong = newToken();
  const struct {
    QString path;
    int status;
    QString says;
  } refused[] = {
      {QStringLiteral("/p/") + wrong, 404, QStringLiteral("地址无效")},
      {QStringLiteral("/p/") + token.left(21) + QLatin1Char(token.at(21) == u'A' ? 'B' : 'A'), 404,
       QStringLiteral("地址无效")},
      {QStringLiteral("/p/"), 404, QStringLiteral("地址不完整")},
      {QStringLiteral("/p"), 404, QStringLiteral("地址不完整")},
      {QStringLiteral("/api//state"), 404, QStringLiteral("地址不完整")},
      {QStringLiteral("/p/") + other, 410, QStringLiteral("已经结束")},
      {QStringLiteral("/api/") + other + QStringLiteral("/state"), 410, QStringLiteral("已经结束")},
      {QStringLiteral("/s/") + wrong, 404, QStringLiteral("地址无效")},
      {QStringLiteral("/etc/passwd"), 404, QStringLiteral("没有这个页面")},
  };
  for (const auto& r : refused) {
    g = fetch(net, base + r.path);
    EXPECT_EQ(g.status, r.status) << r.path.toStdString();
    EXPECT_TRUE(QString::fromUtf8(g.body).contains(r.says)) << r.path.toStdString() << ": " << g.body.toStdString();
    if (!r.path.startsWith(QLatin1String("/api/"))) {
      EXPECT_TRUE(g.type.startsWith("text/html")) << r.path.toStdString();
    }
  }
  EXPECT_EQ(server.refusals() - refusalsBefore, int(std::size(refused)));
  // Logged, but never with a token in full.
  EXPECT_FALSE(g_log.filter(QStringLiteral("refused")).isEmpty());
  for (const QString& line : g_log)
    for (const QString& t : {token, other, wrong}) EXPECT_FALSE(line.contains(t)) << line.toStdString();

  // A connection that keeps sending without an end is cut off before it is parsed.
  QTcpSocket raw;
  raw.connectToHost(kLoopback, server.port());
  ASSERT_TRUE(raw.waitForConnected(5000));
  raw.write("GET /p/" + token.toLatin1() + " HTTP/1.1\r\nHost: x\r\nX-Long: ");
  const QByteArray chunk(16384, 'a');
  bool cut = false;
  for (int i = 0; i < 64 && !cut; ++i) {
    raw.write(chunk);
    raw.waitForBytesWritten(1000);
    cut = !waitFor([&] { return raw.state() != QAbstractSocket::ConnectedState; }, 20) ? false : true;
  }
  EXPECT_TRUE(cut);

  // A flood under one token is slowed down; another token is not. The refill is all but stopped, so
  // what is refused does not depend on how fast the machine sends.
  Server::Limits slow;
  slow.perSecond = 0.001;
  server.setLimits(slow);
  int slowed = 0;
  for (int i = 0; i < 120; ++i)
    slowed += fetch(net, base + QStringLiteral("/api/") + token + QStringLiteral("/state")).status == 429;
  EXPECT_GT(slowed, 0);
  const QString fresh = live->reissue(Store::places(id)[0].id);
  EXPECT_EQ(fetch(net, base + QStringLiteral("/api/") + fresh + QStringLiteral("/state")).status, 200);

  qInstallMessageHandler(before);
  QLoggingCategory::setFilterRules(QString());
}

// The records server gone for a moment is not a wrong address: the page is told to wait (503, which
// it retries) and goes on where it was once the server is back.
TEST(SittingHttp, AStoreGoneForAMomentIsNotAWrongAddress) {
  PrivateCluster cluster;
  {
    TestStore store(cluster);
    const qint64 id = Store::create(QStringLiteral("断线"), 1, QString(), QStringLiteral("王"));
    ASSERT_GT(id, 0);
    std::unique_ptr<Live> live = Live::open(id);
    ASSERT_TRUE(live);
    Server server(live.get());
    server.setLimits(roomy());
    ASSERT_TRUE(server.start({kLoopback}, 0));
    const QString token = tokenOf(*live, 1), base = baseUrl(kLoopback, server.port());
    const QString api = base + QStringLiteral("/api/") + token + QLatin1Char('/');
    QNetworkAccessManager phone;
    ASSERT_EQ(fetch(phone, base + QStringLiteral("/p/") + token).status, 200);
    const QByteArray data = json(fields(1, QStringLiteral("男"))), first = answerBody(1, '1'),
                     second = answerBody(2, '2'), agreed = json(SittingFixture::agreement());
    ASSERT_EQ(fetch(phone, api + QStringLiteral("consent"), &agreed).status, 200);
    ASSERT_EQ(fetch(phone, api + QStringLiteral("data"), &data).status, 200);
    ASSERT_EQ(fetch(phone, api + QStringLiteral("answer"), &first).status, 200);

    ASSERT_TRUE(cluster.stop());
    const Got answer = fetch(phone, api + QStringLiteral("answer"), &second);
    EXPECT_EQ(answer.status, 503) << answer.body.toStdString();
    EXPECT_TRUE(answer.json().value(QStringLiteral("error")).toString().contains(QStringLiteral("自动重试")));
    EXPECT_EQ(fetch(phone, api + QStringLiteral("state")).status, 503);
    const Got page = fetch(phone, base + QStringLiteral("/p/") + token);
    EXPECT_EQ(page.status, 503);
    EXPECT_TRUE(QString::fromUtf8(page.body).contains(QStringLiteral("请稍后刷新本页")));

    ASSERT_TRUE(cluster.start());
    EXPECT_EQ(fetch(phone, api + QStringLiteral("answer"), &second).status, 200);
    const Got state = fetch(phone, api + QStringLiteral("state"));
    ASSERT_EQ(state.status, 200);
    EXPECT_EQ(state.json().value(QStringLiteral("resume")).toInt(), 3);
  }
}

TEST(SittingHttp, ListensOnlyOnLocalNetworkAddresses) {
  TestStore store(StoreKind::Files);
  const qint64 id = Store::create(QStringLiteral("一班"), 1, QString(), QStringLiteral("王"));
  std::unique_ptr<Live> live = Live::open(id);
  Server server(live.get());
  QString error;
  // One public address and the two wildcards, which would listen on every interface of the
  // machine. Both the check on its own and start() have to refuse them.
  for (const char* outside : {"8.8.8.8", "0.0.0.0", "::"}) {
    EXPECT_FALSE(mayListenOn(QHostAddress(QString::fromLatin1(outside)))) << outside;
    EXPECT_FALSE(server.start({QHostAddress(QString::fromLatin1(outside))}, 0, &error)) << outside;
    EXPECT_TRUE(error.contains(QStringLiteral("不是本机的局域网地址"))) << error.toStdString();
    EXPECT_FALSE(server.listening());
  }
  // What the program offers as its own addresses must pass the same check that start() applies.
  for (const QHostAddress& a : localAddresses()) EXPECT_TRUE(mayListenOn(a)) << a.toString().toStdString();
  // The three failed starts must leave the server able to start on an allowed address.
  ASSERT_TRUE(server.start({kLoopback}, 0, &error)) << error.toStdString();
  EXPECT_TRUE(server.listening());
  server.stop();
  EXPECT_FALSE(server.listening());
  QTcpSocket probe;
  probe.connectToHost(kLoopback, server.port());
  EXPECT_FALSE(probe.waitForConnected(2000));
}

namespace {
// A raw connection to the server, closed by the server or not within the time given.
bool closedWithin(QTcpSocket& socket, int ms) {
  return waitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, ms);
}
}  // namespace

// What a slow client, a flood of connections from one address, a client without cookies and a
// guesser of tokens could do to a sitting: each is held off, and the phones go on.
TEST(SittingHttp, SlowClientsCookielessScansAndGuessesAreHeldOff) {
  TestStore store(StoreKind::Files);
  const qint64 id = Store::create(QStringLiteral("二班"), 3, QString(), QStringLiteral("王"));
  std::unique_ptr<Live> live = Live::open(id);
  ASSERT_TRUE(live);
  Server server(live.get());
  Server::Limits limits;
  limits.headerMs = limits.idleMs = 300;
  limits.maxPerAddress = 4;
  limits.burst = 10;
  limits.perSecond = 0.001;  // all but no refill: what is refused does not depend on the machine's speed
  limits.maxKeys = 8;
  server.setLimits(limits);
  ASSERT_TRUE(server.start({kLoopback}, 0));
  QString base = baseUrl(kLoopback, server.port());
  const QString token = tokenOf(*live, 1);

  // A header sent a line at a time, never ended, is cut off at the header time; so is a connection
  // that sends nothing at all.
  QTcpSocket trickle, silent;
  trickle.connectToHost(kLoopback, server.port());
  silent.connectToHost(kLoopback, server.port());
  ASSERT_TRUE(trickle.waitForConnected(5000) && silent.waitForConnected(5000));
  trickle.write("GET /p/" + token.toLatin1() + " HTTP/1.1\r\n");
  bool cut = false;
  for (int i = 0; i < 100 && !cut; ++i) {
    trickle.write("X-Slow: " + QByteArray::number(i) + "\r\n");
    cut = closedWithin(trickle, 100);
  }
  EXPECT_TRUE(cut);
  EXPECT_TRUE(closedWithin(silent, 10000));

  // Connections from one address are capped: the one past the cap is closed at once, the others stay
  // until they have been idle long enough; then a phone gets in again.
  limits.idleMs = 2000;
  server.setLimits(limits);
  ASSERT_TRUE(server.start({kLoopback}, 0));
  base = baseUrl(kLoopback, server.port());
  std::vector<std::unique_ptr<QTcpSocket>> held;
  for (int i = 0; i < limits.maxPerAddress + 1; ++i) {
    held.push_back(std::make_unique<QTcpSocket>());
    held.back()->connectToHost(kLoopback, server.port());
    ASSERT_TRUE(held.back()->waitForConnected(5000));
  }
  EXPECT_TRUE(closedWithin(*held.back(), 250));
  for (int i = 0; i < limits.maxPerAddress; ++i) EXPECT_EQ(held[size_t(i)]->state(), QAbstractSocket::ConnectedState);
  for (int i = 0; i < limits.maxPerAddress; ++i) EXPECT_TRUE(closedWithin(*held[size_t(i)], 10000));
  QNetworkAccessManager phone;
  EXPECT_EQ(fetch(phone, base + QStringLiteral("/p/") + token).status, 200);

  limits.maxPerAddress = 1000;
  limits.idleMs = 30000;
  server.setLimits(limits);
  ASSERT_TRUE(server.start({kLoopback}, 0));
  base = baseUrl(kLoopback, server.port());

  // A client that keeps no cookie gets no place from the whole sitting's address, however often it
  // asks: the second request without the cookie is asked to allow cookies.
  const QString whole = base + QStringLiteral("/s/") + live->wholeToken();
  for (int i = 0; i < 3; ++i) {
    QNetworkAccessManager cookieless;
    cookieless.setCookieJar(nullptr);
    const Got first = fetch(cookieless, whole);
    ASSERT_EQ(first.status, 303);
    EXPECT_TRUE(first.location.startsWith("/s/")) << first.location.toStdString();
    QNetworkAccessManager stillCookieless;
    const Got second = fetch(stillCookieless, base + QString::fromLatin1(first.location));
    EXPECT_EQ(second.status, 200);
    EXPECT_TRUE(QString::fromUtf8(second.body).contains(QStringLiteral("允许本网站使用 Cookie")))
        << second.body.toStdString();
  }
  for (const Place& p : live->places()) EXPECT_FALSE(p.handedOut) << p.number;
  const Got given = scan(phone, whole);
  EXPECT_EQ(given.status, 303);
  EXPECT_TRUE(given.location.startsWith("/p/")) << given.location.toStdString();

  // Guesses shaped like tokens share one allowance for the address (10 here): past it, 429, and the
  // table of allowances does not grow with them. The phone's own token goes on.
  const QString held1 = QString::fromLatin1(given.location.mid(3));
  EXPECT_EQ(fetch(phone, base + QStringLiteral("/api/") + held1 + QStringLiteral("/state")).status, 200);
  int slowed = 0;
  for (int i = 0; i < 40; ++i) {
    const Got g = fetch(phone, base + QStringLiteral("/api/") + newToken() + QStringLiteral("/state"));
    EXPECT_TRUE(g.status == 404 || g.status == 429) << g.status;
    slowed += g.status == 429;
  }
  EXPECT_GE(slowed, 40 - int(limits.burst));
  EXPECT_LE(server.keysHeld(), limits.maxKeys);
  EXPECT_EQ(fetch(phone, base + QStringLiteral("/api/") + held1 + QStringLiteral("/state")).status, 200);
}
