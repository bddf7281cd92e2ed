// One whole sitting in a real headless Chromium on the loopback address, driven through chromedriver's
// WebDriver calls: the instructions, the personal data, 399 answers by taps with a reload half-way,
// 完成, and the record in the store with the scores of the step-by-step procedure.
#include "core/records/StoredConsent.h"
#include "core/store/Server.h"
#include "sitting/LiveSitting.h"
#include "sitting/SittingServer.h"
#include "support/SittingFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointF>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

using namespace Sitting;

namespace {
const QString kElement = QStringLiteral("element-6066-11e4-a52e-4f735466cecf");

// The WebDriver calls this test needs, each waited for while the program's own server keeps serving.
class WebDriver {
 public:
  ~WebDriver() {
    if (!session_.isEmpty()) call("DELETE", QString());
    if (driver_.state() != QProcess::NotRunning) {
      driver_.terminate();
      if (!driver_.waitForFinished(5000)) driver_.kill();
      driver_.waitForFinished(5000);
    }
  }

  // chromedriver on a free port and a headless Chromium of phone size under it.
  bool start(QString* error) {
    const QString driver = QStandardPaths::findExecutable(QStringLiteral("chromedriver"));
    const QString browser = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (driver.isEmpty() || browser.isEmpty()) {
      *error = QStringLiteral("chromium and chromedriver (Debian's chromium-driver) are needed");
      return false;
    }
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    port_ = probe.serverPort();
    probe.close();
    driver_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    driver_.start(driver, {QStringLiteral("--port=%1").arg(port_)});
    if (!driver_.waitForStarted(10000)) {
      *error = QStringLiteral("chromedriver did not start");
      return false;
    }
    for (int i = 0; i < 100; ++i) {
      const QJsonObject status = call("GET", QStringLiteral("/status"), {}, false);
      if (status.value(QStringLiteral("value")).toObject().value(QStringLiteral("ready")).toBool()) break;
      QThread::msleep(100);
    }
    QJsonArray args{
        QStringLiteral("--headless=new"),        QStringLiteral("--disable-gpu"),
        QStringLiteral("--window-size=390,844"), QString(QStringLiteral("--user-data-dir=") + profile_.path()),
        QStringLiteral("--no-first-run"),        QStringLiteral("--disable-extensions")};
    if (geteuid() == 0) args.append(QStringLiteral("--no-sandbox"));
    const QJsonObject caps{{QStringLiteral("capabilities"),
                            QJsonObject{{QStringLiteral("alwaysMatch"),
                                         QJsonObject{{QStringLiteral("browserName"), QStringLiteral("chrome")},
                                                     {QStringLiteral("goog:chromeOptions"),
                                                      QJsonObject{{QStringLiteral("binary"), browser},
                                                                  {QStringLiteral("args"), args}}}}}}}};
    const QJsonObject made = call("POST", QStringLiteral("/session"), caps, false);
    session_ = made.value(QStringLiteral("value")).toObject().value(QStringLiteral("sessionId")).toString();
    if (session_.isEmpty()) {
      *error = QStringLiteral("no browser session: ") + QString::fromUtf8(QJsonDocument(made).toJson());
      return false;
    }
    return true;
  }

  // A call under the session (path after /session/ID) or, with underSession false, at the top.
  QJsonObject call(const QByteArray& verb, const QString& path, const QJsonObject& body = {},
                   bool underSession = true) {
    QNetworkRequest request{QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_) +
                                 (underSession ? QStringLiteral("/session/") + session_ : QString()) + path)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    QNetworkReply* reply =
        net_.sendCustomRequest(request, verb, verb == "GET" ? QByteArray() : QJsonDocument(body).toJson());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QJsonObject out = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return out;
  }

  QJsonValue value(const QByteArray& verb, const QString& path, const QJsonObject& body = {}) {
    return call(verb, path, body).value(QStringLiteral("value"));
  }
  void go(const QString& url) { value("POST", QStringLiteral("/url"), {{QStringLiteral("url"), url}}); }
  void reload() { value("POST", QStringLiteral("/refresh")); }
  QJsonValue script(const QString& js) {
    return value("POST", QStringLiteral("/execute/sync"),
                 {{QStringLiteral("script"), js}, {QStringLiteral("args"), QJsonArray()}});
  }
  QString element(const QString& css) {
    return value("POST", QStringLiteral("/element"),
                 {{QStringLiteral("using"), QStringLiteral("css selector")}, {QStringLiteral("value"), css}})
        .toObject()
        .value(kElement)
        .toString();
  }
  bool click(const QString& css) {
    const QString e = element(css);
    if (e.isEmpty()) return false;
    value("POST", QStringLiteral("/element/%1/click").arg(e));
    return true;
  }
  // A tap at the middle of the element, as the input of a touch screen reaches the page (DevTools'
  // input events through chromedriver): the element's place is looked up once by the caller.
  QPointF middle(const QString& css) {
    const QJsonArray r = script(QStringLiteral("const b = document.querySelector(\"%1\").getBoundingClientRect();"
                                               "return [b.left + b.width / 2, b.top + b.height / 2];")
                                    .arg(css))
                             .toArray();
    return {r.at(0).toDouble(), r.at(1).toDouble()};
  }
  void tap(const QPointF& at) {
    for (const char* type : {"mousePressed", "mouseReleased"})
      value("POST", QStringLiteral("/goog/cdp/execute"),
            {{QStringLiteral("cmd"), QStringLiteral("Input.dispatchMouseEvent")},
             {QStringLiteral("params"), QJsonObject{{QStringLiteral("type"), QLatin1String(type)},
                                                    {QStringLiteral("x"), at.x()},
                                                    {QStringLiteral("y"), at.y()},
                                                    {QStringLiteral("button"), QStringLiteral("left")},
                                                    {QStringLiteral("clickCount"), 1}}}});
  }
  // Chooses the entry of a list by its text; false when the list has no such entry.
  bool choose(const QString& css, const QString& entry) {
    return script(QStringLiteral("const l = document.querySelector(\"%1\");"
                                 "const o = [...l.options].find((o) => o.value === \"%2\");"
                                 "if (!o) return false; l.value = o.value; return true;")
                      .arg(css, entry))
        .toBool();
  }
  void type(const QString& css, const QString& text) {
    value("POST", QStringLiteral("/element/%1/value").arg(element(css)), {{QStringLiteral("text"), text}});
  }
  // Waits until the script gives true.
  bool until(const QString& js, int ms = 15000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      if (script(QStringLiteral("return !!(") + js + QLatin1Char(')')).toBool()) return true;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return false;
  }
  void screenshot(const QString& name) {
    const QString dir = qEnvironmentVariable("MMPI_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QFile f(QDir(dir).filePath(name));
    if (f.open(QIODevice::WriteOnly))
      f.write(QByteArray::fromBase64(value("GET", QStringLiteral("/screenshot")).toString().toLatin1()));
  }

 private:
  QProcess driver_;
  QNetworkAccessManager net_;
  QTemporaryDir profile_;
  quint16 port_ = 0;
  QString session_;
};

QString shown(const QString& section) { return QStringLiteral("!document.getElementById('%1').hidden").arg(section); }

// A sitting of one place on the files, served on the loopback address with room for a browser's bursts;
// base is "" when it could not be served.
struct OnePlace {
  explicit OnePlace(const QString& name) {
    live = Live::open(Store::create(name, 1, QString(), QStringLiteral("王老师")));
    if (!live) return;
    server = std::make_unique<Sitting::Server>(live.get());
    Sitting::Server::Limits roomy;
    roomy.perSecond = roomy.burst = 100000;
    server->setLimits(roomy);
    if (server->start({QHostAddress(QHostAddress::LocalHost)}, 0))
      base = baseUrl(QHostAddress(QHostAddress::LocalHost), server->port());
  }
  TestStore store{StoreKind::Files};
  std::unique_ptr<Live> live;
  std::unique_ptr<Sitting::Server> server;
  QString base;
};
}  // namespace

TEST(SittingBrowser, AWholeSittingInHeadlessChromiumBecomesARecord) {
  OnePlace sitting(QStringLiteral("高一（3）班"));
  ASSERT_FALSE(sitting.base.isEmpty());
  Live* live = sitting.live.get();

  WebDriver browser;
  QString error;
  ASSERT_TRUE(browser.start(&error)) << error.toStdString();
  // The whole sitting's address hands out the one place.
  browser.go(sitting.base + QStringLiteral("/s/") + live->wholeToken());
  ASSERT_TRUE(browser.until(shown(QStringLiteral("intro"))));
  EXPECT_TRUE(browser.script(QStringLiteral("return document.getElementById('instructions').textContent"))
                  .toString()
                  .contains(QStringLiteral("399个问题")));
  EXPECT_TRUE(browser.script(QStringLiteral("return document.getElementById('introOk').disabled")).toBool());
  browser.screenshot(QStringLiteral("sitting-intro.png"));
  // Ticked, then unticked: the instructions cannot be passed without the tick.
  auto introOkDisabled = [&] {
    return browser.script(QStringLiteral("return document.getElementById('introOk').disabled")).toBool();
  };
  ASSERT_TRUE(browser.click(QStringLiteral("#know")));
  EXPECT_FALSE(introOkDisabled());
  ASSERT_TRUE(browser.click(QStringLiteral("#know")));
  EXPECT_TRUE(introOkDisabled());
  ASSERT_TRUE(browser.click(QStringLiteral("#introOk")));
  EXPECT_TRUE(browser.script(QStringLiteral("return document.getElementById('form').hidden")).toBool());
  ASSERT_TRUE(browser.click(QStringLiteral("#know")));
  ASSERT_TRUE(browser.click(QStringLiteral("#introOk")));
  // The notice comes before the personal data, as the program's own window shows it.
  ASSERT_TRUE(browser.until(shown(QStringLiteral("consent"))));
  EXPECT_EQ(browser.script(QStringLiteral("return document.getElementById('notice').textContent")).toString(),
            Consent::noticeText());
  browser.screenshot(QStringLiteral("sitting-consent.png"));
  EXPECT_FALSE(live->places()[0].consent.given());
  ASSERT_TRUE(browser.click(QStringLiteral("#agree")));
  ASSERT_TRUE(browser.until(shown(QStringLiteral("form"))));
  EXPECT_TRUE(live->places()[0].consent.given());

  // Sent without a sex first: the desktop's message on the page, nothing stored.
  browser.type(QStringLiteral("#f-name"), QStringLiteral("林小雨"));
  browser.type(QStringLiteral("#f-age"), QStringLiteral("16岁"));
  // Education and source are chosen from their lists, which hold nothing else.
  EXPECT_FALSE(browser.choose(QStringLiteral("#f-education"), QStringLiteral("研究生")));
  ASSERT_TRUE(browser.choose(QStringLiteral("#f-education"), QStringLiteral("高中")));
  browser.type(QStringLiteral("#f-occupation"), QStringLiteral("学生"));
  browser.type(QStringLiteral("#f-nation"), QStringLiteral("汉"));
  ASSERT_TRUE(browser.choose(QStringLiteral("#f-source"), QStringLiteral("学校")));
  browser.type(QStringLiteral("#f-address"), QStringLiteral("某市某路1号"));
  ASSERT_TRUE(browser.click(QStringLiteral("#dataOk")));
  ASSERT_TRUE(browser.until(
      QStringLiteral("document.getElementById('formError').textContent == '请把资料填全！“性别”还没有填写。'")));
  EXPECT_EQ(live->places()[0].state, State::NotStarted);
  ASSERT_TRUE(browser.click(QStringLiteral("input[name=sex][value='女']")));
  browser.screenshot(QStringLiteral("sitting-form.png"));
  ASSERT_TRUE(browser.click(QStringLiteral("#dataOk")));
  ASSERT_TRUE(browser.until(shown(QStringLiteral("items"))));
  browser.screenshot(QStringLiteral("sitting-item.png"));

  const QByteArray answers = SittingFixture::pattern(11);
  QPointF yes = browser.middle(QStringLiteral("#yes")), no = browser.middle(QStringLiteral("#no"));
  auto item = [&] {
    return browser.script(QStringLiteral("return Number(document.getElementById('num').dataset.item)")).toInt();
  };
  int at = item();
  ASSERT_EQ(at, 1);
  bool reloaded = false;
  for (int taps = 0; taps < 800; ++taps) {
    browser.tap(answers[at - 1] == '1' ? yes : no);
    if (at == 399) break;
    ++at;
    if (at == 200 && !reloaded) {
      // Half-way the phone reloads the page: it opens again at the first item the program has not stored.
      // The answers the page still had to send are lost with it (how many depends on the machine's
      // speed and the rate limit), never one the program said it stored.
      const int unsent = browser.script(QStringLiteral("return Number(document.body.dataset.pending)")).toInt();
      reloaded = true;
      browser.reload();
      ASSERT_TRUE(browser.until(shown(QStringLiteral("items"))));
      at = item();
      EXPECT_GE(at, 200 - unsent);
      EXPECT_LE(at, 200);
      ASSERT_TRUE(browser.click(QStringLiteral("#prev")));  // 上一题 shows the answer already given
      EXPECT_EQ(browser.script(QStringLiteral("return document.getElementById('given').textContent")).toString(),
                answers[at - 2] == '1' ? QStringLiteral("是") : QStringLiteral("否"));
      ASSERT_TRUE(browser.click(QStringLiteral("#next")));
      yes = browser.middle(QStringLiteral("#yes"));  // the buttons of the new page
      no = browser.middle(QStringLiteral("#no"));
    }
  }
  EXPECT_TRUE(reloaded);
  ASSERT_EQ(item(), 399);
  ASSERT_TRUE(browser.until(shown(QStringLiteral("finish"))));
  ASSERT_TRUE(browser.click(QStringLiteral("#finish")));
  ASSERT_TRUE(browser.until(shown(QStringLiteral("done")), 30000));
  browser.screenshot(QStringLiteral("sitting-done.png"));

  const Place place = live->places()[0];
  ASSERT_EQ(place.state, State::Finished);
  const SittingFixture::Stored record = SittingFixture::stored(place.record);
  ASSERT_TRUE(record.found);
  EXPECT_EQ(record.name, QStringLiteral("林小雨"));
  EXPECT_EQ(record.sex, QStringLiteral("女"));
  EXPECT_EQ(record.answers, answers);
  EXPECT_EQ(record.raw, SittingFixture::reference(answers, QStringLiteral("女")).raw);
  // The agreement given on the page became the record's.
  const std::optional<Consent::Agreement> agreed =
      StoredConsent::load(Db::open(DataFolder::recordsDb(), Db::Kind::Ours), place.record);
  ASSERT_TRUE(agreed);
  EXPECT_EQ(agreed->way, Consent::Way::Subject);
  EXPECT_EQ(agreed->noticeDigest, Consent::digest(Consent::noticeText()));
  EXPECT_EQ(agreed->workstation, ::Server::workstation());
  // The finished page opened again shows no report, only the plain page that the test is over.
  browser.reload();
  ASSERT_TRUE(browser.until(QStringLiteral("document.body.textContent.includes('已经结束')")));
}

// 不同意 on the page ends the test there with nothing kept, and the place is free for someone else; a
// subject under fourteen goes on only once a guardian is named, as the personal-data window asks.
TEST(SittingBrowser, DecliningKeepsNothingAndAChildNeedsAGuardian) {
  OnePlace sitting(QStringLiteral("初一（2）班"));
  ASSERT_FALSE(sitting.base.isEmpty());
  Live* live = sitting.live.get();
  const QString& base = sitting.base;
  const qint64 place = live->places()[0].id;

  WebDriver browser;
  QString error;
  ASSERT_TRUE(browser.start(&error)) << error.toStdString();
  auto toNotice = [&](const QString& url) {
    browser.go(url);
    ASSERT_TRUE(browser.until(shown(QStringLiteral("intro"))));
    ASSERT_TRUE(browser.click(QStringLiteral("#know")));
    ASSERT_TRUE(browser.click(QStringLiteral("#introOk")));
    ASSERT_TRUE(browser.until(shown(QStringLiteral("consent"))));
  };
  const QString first = base + QStringLiteral("/p/") + live->placeToken(place);
  toNotice(first);
  browser.script(QStringLiteral("window.confirm = () => true; return true;"));
  ASSERT_TRUE(browser.click(QStringLiteral("#decline")));
  ASSERT_TRUE(browser.until(shown(QStringLiteral("declined"))));
  browser.screenshot(QStringLiteral("sitting-declined.png"));
  // Nothing of the subject, the place not handed out, its old address dead and a new one given.
  const Place freed = *Store::place(place);
  EXPECT_EQ(freed.state, State::NotStarted);
  EXPECT_FALSE(freed.handedOut);
  EXPECT_FALSE(freed.consent.given());
  EXPECT_TRUE(freed.device.isEmpty());
  EXPECT_EQ(live->resolve(QString(first).section(QLatin1Char('/'), -1), QString()), Live::Refusal::Unknown);
  const QString second = live->placeToken(place);
  ASSERT_TRUE(tokenShaped(second));

  // The place given to a pupil of twelve: the form asks for the guardian before it goes on.
  toNotice(base + QStringLiteral("/p/") + second);
  ASSERT_TRUE(browser.click(QStringLiteral("#agree")));
  ASSERT_TRUE(browser.until(shown(QStringLiteral("form"))));
  EXPECT_FALSE(browser.until(shown(QStringLiteral("guardianRow")), 300));
  browser.type(QStringLiteral("#f-name"), QStringLiteral("林小雨"));
  ASSERT_TRUE(browser.click(QStringLiteral("input[name=sex][value='女']")));
  browser.type(QStringLiteral("#f-age"), QStringLiteral("12"));
  ASSERT_TRUE(browser.until(shown(QStringLiteral("guardianRow"))));
  ASSERT_TRUE(browser.choose(QStringLiteral("#f-education"), QStringLiteral("初中")));
  browser.type(QStringLiteral("#f-occupation"), QStringLiteral("学生"));
  browser.type(QStringLiteral("#f-nation"), QStringLiteral("汉"));
  ASSERT_TRUE(browser.choose(QStringLiteral("#f-source"), QStringLiteral("学校")));
  browser.type(QStringLiteral("#f-address"), QStringLiteral("某市某路1号"));
  ASSERT_TRUE(browser.click(QStringLiteral("#dataOk")));
  ASSERT_TRUE(browser.until(QStringLiteral("document.getElementById('formError').textContent.includes('监护人')")));
  EXPECT_EQ(Store::place(place)->state, State::NotStarted);
  browser.type(QStringLiteral("#f-guardianName"), QStringLiteral("林大山"));
  browser.type(QStringLiteral("#f-guardianRelation"), QStringLiteral("父亲"));
  browser.screenshot(QStringLiteral("sitting-guardian.png"));
  ASSERT_TRUE(browser.click(QStringLiteral("#dataOk")));
  ASSERT_TRUE(browser.until(shown(QStringLiteral("items"))));
  const Place taken = *Store::place(place);
  EXPECT_EQ(taken.state, State::DataEntered);
  EXPECT_EQ(taken.consent.way, Consent::Way::Guardian);
  EXPECT_EQ(taken.consent.guardianName, QStringLiteral("林大山"));
  EXPECT_EQ(taken.consent.guardianRelation, QStringLiteral("父亲"));
}
