// A group sitting under load: two hundred subjects, each answering an item every two seconds over
// HTTP on the loopback address; the time from a request to its reply, which comes once the answer
// is stored. Clients and server share this process, so the figure is an upper bound. The records
// store is a data folder on disk (MMPI_BENCH_DIR chooses where), or the server that
// MMPI_BENCH_DATABASE_URL names. MMPI_BENCH_SUBJECTS, MMPI_BENCH_INTERVAL_MS and
// MMPI_BENCH_SECONDS change the two hundred, the two seconds and the thirty seconds of the run. The
// bytes of the page's first load are reported too.
#include "BenchSupport.h"
#include "core/session/Consent.h"
#include "core/store/Server.h"
#include "sitting/LiveSitting.h"
#include "sitting/SittingServer.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

QByteArray get(QNetworkAccessManager& net, const QString& url) {
  QNetworkReply* reply = net.get(QNetworkRequest{QUrl(url)});
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  reply->deleteLater();
  return reply->readAll();
}

// A phone's connection, kept open as a browser keeps it: each call written whole in one piece, the
// reply read to the end of its body.
struct Subject {
  std::unique_ptr<QTcpSocket> socket = std::make_unique<QTcpSocket>();
  QByteArray path, buffer, cookie;
  int item = 1;
  bool busy = false;
  Clock::time_point start;
};

QByteArray request(const QByteArray& path, const QByteArray& body, const QByteArray& cookie = {}) {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
         (cookie.isEmpty() ? QByteArray() : "Cookie: " + cookie + "\r\n") +
         "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// The browser key the server gave in a reply's Set-Cookie, as the Cookie header sends it back.
QByteArray cookieOf(const QByteArray& reply) {
  const qsizetype at = reply.indexOf("Set-Cookie: ");
  if (at < 0) return {};
  const qsizetype end = reply.indexOf(';', at);
  return reply.mid(at + 12, end - at - 12);
}

// The status of the first whole reply in the buffer, which is taken from it; 0 while none is whole.
int takeReply(QByteArray& buffer) {
  const qsizetype head = buffer.indexOf("\r\n\r\n");
  if (head < 0) return 0;
  const qsizetype at = buffer.indexOf("Content-Length: ");
  const qsizetype length =
      at < 0 || at > head ? 0 : buffer.mid(at + 16, buffer.indexOf("\r\n", at) - at - 16).toLongLong();
  if (buffer.size() < head + 4 + length) return 0;
  const int status = buffer.mid(9, 3).toInt();
  buffer.remove(0, head + 4 + length);
  return status;
}

void BM_SittingAnswers(benchmark::State& state) {
  const int subjects = qEnvironmentVariableIntValue("MMPI_BENCH_SUBJECTS") ?: 200;
  const int interval = qEnvironmentVariableIntValue("MMPI_BENCH_INTERVAL_MS") ?: 2000;
  const int seconds = qEnvironmentVariableIntValue("MMPI_BENCH_SECONDS") ?: 30;
  QString error;
  const qint64 id = Sitting::Store::create(QStringLiteral("压力测试"), subjects, QStringLiteral("学校"),
                                           QStringLiteral("bench"), &error);
  std::unique_ptr<Sitting::Live> live = id ? Sitting::Live::open(id, &error) : nullptr;
  if (!live) return state.SkipWithError(qPrintable(error));
  Sitting::Server server(live.get());
  Sitting::Server::Limits limits;
  limits.maxPerAddress = limits.maxConnections;  // every phone here comes from the loopback address
  server.setLimits(limits);
  if (!server.start({QHostAddress(QHostAddress::LocalHost)}, 0, &error)) return state.SkipWithError(qPrintable(error));
  const QString base = Sitting::baseUrl(QHostAddress(QHostAddress::LocalHost), server.port());

  std::vector<Subject> people;
  people.resize(size_t(subjects));
  QNetworkAccessManager net;
  qsizetype firstLoad = 0;
  const QByteArray data = QJsonDocument(QJsonObject{{QStringLiteral("name"), QStringLiteral("受试者")},
                                                    {QStringLiteral("sex"), QStringLiteral("女")},
                                                    {QStringLiteral("age"), QStringLiteral("16")},
                                                    {QStringLiteral("education"), QStringLiteral("高中")},
                                                    {QStringLiteral("occupation"), QStringLiteral("学生")},
                                                    {QStringLiteral("nation"), QStringLiteral("汉")},
                                                    {QStringLiteral("address"), QStringLiteral("某路1号")}})
                              .toJson(QJsonDocument::Compact);
  const QByteArray agreed =
      QJsonDocument(QJsonObject{{QStringLiteral("version"), Consent::noticeVersion()}}).toJson(QJsonDocument::Compact);
  const QList<Sitting::Place> places = live->places();
  for (int i = 0; i < subjects; ++i) {
    const QString token = live->placeToken(places[i].id);
    Subject& s = people[size_t(i)];
    s.path = "/api/" + token.toLatin1() + '/';
    if (i == 0)
      for (const QString& path :
           QStringList{QStringLiteral("/p/") + token, QStringLiteral("/static/sitting.css"),
                       QStringLiteral("/static/sitting.js"), QStringLiteral("/api/") + token + QStringLiteral("/state"),
                       QStringLiteral("/api/") + token + QStringLiteral("/items")})
        firstLoad += get(net, base + path).size();
    s.socket->connectToHost(QHostAddress::LocalHost, server.port());
    if (!s.socket->waitForConnected(5000)) return state.SkipWithError("no connection");
    s.socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // The notice agreed to, then the personal data, each answered before the next is sent.
    for (const auto& [call, body] : {std::pair{QByteArray("consent"), agreed}, std::pair{QByteArray("data"), data}}) {
      s.socket->write(request(s.path + call, body, s.cookie));
      while (takeReply(s.buffer) == 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        s.buffer += s.socket->readAll();
        if (s.cookie.isEmpty()) s.cookie = cookieOf(s.buffer);
      }
    }
  }

  std::vector<double> ms;
  int failures = 0;
  for (auto _ : state) {
    std::vector<std::unique_ptr<QTimer>> timers;
    for (Subject& s : people) {
      auto timer = std::make_unique<QTimer>();
      timer->setInterval(interval);
      timer->setTimerType(Qt::PreciseTimer);  // coarse timers would wake the phones together
      QObject::connect(timer.get(), &QTimer::timeout, [&s] {
        if (s.busy) return;
        s.busy = true;
        const QByteArray body = "{\"item\":" + QByteArray::number(s.item) + ",\"answer\":\"1\"}";
        s.item = s.item % 399 + 1;
        s.start = Clock::now();
        s.socket->write(request(s.path + "answer", body, s.cookie));
      });
      QObject::connect(s.socket.get(), &QTcpSocket::readyRead, [&s, &ms, &failures] {
        s.buffer += s.socket->readAll();
        for (int status; (status = takeReply(s.buffer)) != 0;) {
          ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - s.start).count());
          if (status != 200) ++failures;
          s.busy = false;
        }
      });
      // Spread over the interval, as phones are.
      QTimer::singleShot(int(QRandomGenerator::global()->bounded(interval)), timer.get(),
                         [t = timer.get()] { t->start(); });
      timers.push_back(std::move(timer));
    }
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    timers.clear();
  }
  std::sort(ms.begin(), ms.end());
  if (!ms.empty()) {
    state.counters["answers"] = double(ms.size());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[ms.size() * 99 / 100];
    state.counters["max_ms"] = ms.back();
  }
  state.counters["failed"] = failures;
  state.counters["first_load_kb"] = double(firstLoad) / 1024.0;
}
BENCHMARK(BM_SittingAnswers)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
}  // namespace

int main(int argc, char** argv) {
  Bench::GuiApp app(argc, argv);
  // The server first: making the data folder sets it up.
  if (const QString url = qEnvironmentVariable("MMPI_BENCH_DATABASE_URL"); !url.isEmpty()) Server::use(url);
  Bench::TempDataFolder data(qEnvironmentVariable("MMPI_BENCH_DIR", QDir::currentPath()));
  return Bench::run(argc, argv);
}
