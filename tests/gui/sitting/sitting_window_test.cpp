// The group sitting window with real widgets: opening a sitting, its codes, the places' states as a
// subject answers over HTTP, abandoning a place, closing and opening the sitting again.
#include "core/accounts/Operator.h"
#include "core/base/Settings.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/sitting/Commands.h"
#include "gui/sitting/frmmmpiSitting.h"
#include "sitting/LiveSitting.h"
#include "support/PdfProbe.h"
#include "support/SittingFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTableWidget>
#include <QTcpSocket>
#include <QTemporaryDir>

using namespace Sitting;

namespace {
int post(QNetworkAccessManager& net, const QString& url, const QJsonObject& body) {
  QNetworkRequest request{QUrl(url)};
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
  QNetworkReply* reply = net.post(request, QJsonDocument(body).toJson());
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  reply->deleteLater();
  return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QString cell(QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text() : QString();
}
}  // namespace

TEST(SittingWindow, OpensWatchesAbandonsClosesAndOpensAgain) {
  TestStore store(StoreKind::Files);
  ScriptedDialogs dialogs;
  Settings::setText(Settings::Key::SittingPort, QStringLiteral("0"));
  auto* w = new frmmmpiSitting;
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->show();
  EXPECT_FALSE(w->reopenButton->isEnabled());

  // A sitting without a name is refused with the reason.
  w->nameText->clear();
  EXPECT_FALSE(w->openNew());
  EXPECT_EQ(dialogs.messages().value(0), QStringLiteral("请填写团体施测的名称。"));

  w->nameText->setText(QStringLiteral("高一（3）班"));
  w->placesBox->setValue(3);
  w->addressCombo->setCurrentIndex(w->addressCombo->findData(QStringLiteral("127.0.0.1")));
  ASSERT_TRUE(w->openNew());
  ASSERT_TRUE(w->server()->listening());
  EXPECT_TRUE(w->runBox->isVisible());
  EXPECT_FALSE(w->openBox->isVisible());
  ASSERT_EQ(w->placeGrid->rowCount(), 3);
  EXPECT_EQ(cell(w->placeGrid, 0, 2), QStringLiteral("未开始"));
  EXPECT_FALSE(w->wholeQr->pixmap().isNull());
  EXPECT_TRUE(w->wholeText->text().contains(QStringLiteral("/s/")));
  w->placeGrid->selectRow(0);
  EXPECT_FALSE(w->placeQr->pixmap().isNull());
  const QString first = w->placeText->text().section(QStringLiteral("："), 1);
  ASSERT_TRUE(first.startsWith(QStringLiteral("http://127.0.0.1:"))) << first.toStdString();

  // A subject on the first place: the list follows without a click.
  QNetworkAccessManager net;
  const QString api = QString(first).replace(QStringLiteral("/p/"), QStringLiteral("/api/")) + QLatin1Char('/');
  ASSERT_EQ(post(net, api + QStringLiteral("consent"), SittingFixture::agreement()), 200);
  ASSERT_EQ(post(net, api + QStringLiteral("data"), SittingFixture::fields(1, QStringLiteral("男"))), 200);
  for (int i = 1; i <= 2; ++i)
    ASSERT_EQ(post(net, api + QStringLiteral("answer"),
                   {{QStringLiteral("item"), i}, {QStringLiteral("answer"), QStringLiteral("1")}}),
              200);
  QElapsedTimer waited;
  waited.start();
  while (cell(w->placeGrid, 0, 1).isEmpty() && waited.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(cell(w->placeGrid, 0, 1), QStringLiteral("受试者1"));
  EXPECT_EQ(cell(w->placeGrid, 0, 2), QStringLiteral("第 3 题 / 399（已答 2 题）"));
  // To look at by hand: the screen as it stands, when a folder is named for it.
  if (const QString dir = qEnvironmentVariable("MMPI_SCREENSHOT_DIR"); !dir.isEmpty()) {
    processEvents(20);
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QStringLiteral("/sitting-window.png"));
  }

  // The sheet to print: the whole sitting's code and those of the two places nobody opened yet.
  QTemporaryDir out;
  dialogs.fileAnswers = {out.filePath(QStringLiteral("codes.pdf"))};
  ASSERT_TRUE(w->saveSheet());
  const QString sheet = pdfText(out.filePath(QStringLiteral("codes.pdf")));
  EXPECT_TRUE(sheet.contains(QStringLiteral("整场"))) << sheet.toStdString();
  EXPECT_TRUE(sheet.contains(QStringLiteral("第 2 号")));
  EXPECT_TRUE(sheet.contains(QStringLiteral("第 3 号")));
  EXPECT_FALSE(sheet.contains(QStringLiteral("第 1 号")));
  if (const QString dir = qEnvironmentVariable("MMPI_SCREENSHOT_DIR"); !dir.isEmpty())
    QFile::copy(out.filePath(QStringLiteral("codes.pdf")), dir + QStringLiteral("/sitting-codes.pdf"));

  // The second place given up after asking; its address stops.
  w->placeGrid->selectRow(1);
  const QString second = w->placeText->text().section(QStringLiteral("："), 1);
  dialogs.confirmAnswers = {true};
  w->abandonButton->click();
  EXPECT_EQ(cell(w->placeGrid, 1, 2), QStringLiteral("已放弃"));
  EXPECT_FALSE(w->abandonButton->isEnabled());
  EXPECT_TRUE(w->placeQr->pixmap().isNull());

  // Closed: nothing answers; the unfinished sitting is offered again and the first place goes on.
  const quint16 port = w->server()->port();
  w->closeButton->click();
  EXPECT_FALSE(w->runBox->isVisible());
  QTcpSocket probe;
  probe.connectToHost(QHostAddress::LocalHost, port);
  EXPECT_FALSE(probe.waitForConnected(1000));
  ASSERT_EQ(w->unfinishedCombo->count(), 1);
  EXPECT_TRUE(w->unfinishedCombo->currentText().contains(QStringLiteral("2 个名额未完成")));
  ASSERT_TRUE(w->reopen());
  w->placeGrid->selectRow(0);
  EXPECT_TRUE(w->placeText->text().contains(QStringLiteral("已在受试者手中")));
  EXPECT_TRUE(w->reissueButton->isEnabled());
  EXPECT_EQ(cell(w->placeGrid, 0, 2), QStringLiteral("第 3 题 / 399（已答 2 题）"));
  const QString moved = QString(api).replace(QString::number(port), QString::number(w->server()->port()));
  EXPECT_EQ(post(net, moved + QStringLiteral("answer"),
                 {{QStringLiteral("item"), 3}, {QStringLiteral("answer"), QStringLiteral("2")}}),
            200);
  EXPECT_EQ(post(net,
                 QString(second)
                         .replace(QStringLiteral("/p/"), QStringLiteral("/api/"))
                         .replace(QString::number(port), QString::number(w->server()->port())) +
                     QStringLiteral("/state"),
                 {}),
            410);  // the abandoned place's address has stopped

  // Over HTTPS: the program's certificate, its fingerprint shown, the addresses https://.
  w->closeButton->click();
  w->httpsBox->setChecked(true);
  EXPECT_EQ(Settings::text(Settings::Key::SittingHttps), QStringLiteral("true"));
  ASSERT_TRUE(w->reopen());
  EXPECT_TRUE(w->wholeText->text().startsWith(QStringLiteral("https://127.0.0.1:")))
      << w->wholeText->text().toStdString();
  EXPECT_TRUE(w->fingerprintLabel->isVisible());
  const std::optional<Identity> identity = serverIdentity();
  ASSERT_TRUE(identity);
  EXPECT_TRUE(w->fingerprintLabel->text().contains(fingerprint(identity->certificate)));
  dialogs.confirmAnswers = {true};  // closing the window closes the sitting, once asked
  w->close();
  Settings::setText(Settings::Key::SittingPort, Settings::defaultText(Settings::Key::SittingPort));
  Settings::setText(Settings::Key::SittingHttps, Settings::defaultText(Settings::Key::SittingHttps));
}

// A clerk who goes on with another operator's sitting sees its places by number and state only, and
// cannot give them out again; the operator who opened it can, and the new holder of a place given out
// again is not shown the answers given before.
TEST(SittingWindow, AClerkSeesPlacesByNumberAndStateOnly) {
  TestStore store(StoreKind::Files);
  ScriptedDialogs dialogs;
  Settings::setText(Settings::Key::SittingPort, QStringLiteral("0"));
  const qint64 id = Store::create(QStringLiteral("初三"), 2, QString(), QStringLiteral("王咨询"));
  ASSERT_GT(id, 0);
  {
    std::unique_ptr<Live> live = Live::open(id);
    ASSERT_TRUE(live);
    const QList<Place> places = live->places();
    const QString device = newToken();
    for (int n = 0; n < 2; ++n) {
      const QString token = live->placeToken(places[n].id);
      ASSERT_EQ(live->agree(token, SittingFixture::agreement(), device).status, 200);
      ASSERT_EQ(live->enterData(token, SittingFixture::fields(n + 1, QStringLiteral("女")), device).status, 200);
      const QByteArray answers = SittingFixture::pattern(n, n == 0 ? 0 : 390);
      for (int i = 0; i < 399; ++i)
        if (answers[i] != '0') ASSERT_TRUE(Store::answer(places[n].id, i + 1, answers[i]));
    }
    ASSERT_EQ(live->finish(live->placeToken(places[0].id), device).status, 200);
  }
  struct Seat {
    QString name;
    Accounts::Role role;
    bool names, reissues;
  } seats[] = {
      {QStringLiteral("李录入"), Accounts::Role::Clerk, false, false},
      {QStringLiteral("王咨询"), Accounts::Role::Clerk, false, true},  // a clerk's own sitting
      {QStringLiteral("张主任"), Accounts::Role::Administrator, true, true},
  };
  for (const Seat& seat : seats) {
    SCOPED_TRACE(seat.name.toStdString());
    Accounts::setCurrent({seat.name, seat.role});
    Accounts::setInUse(true);
    auto* w = new frmmmpiSitting;
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    w->addressCombo->setCurrentIndex(w->addressCombo->findData(QStringLiteral("127.0.0.1")));
    ASSERT_TRUE(w->reopen());
    ASSERT_EQ(w->placeGrid->rowCount(), 2);
    const qint64 record = Store::places(id)[0].record;
    EXPECT_EQ(cell(w->placeGrid, 0, 1), seat.names ? QStringLiteral("受试者1") : QString());
    EXPECT_EQ(cell(w->placeGrid, 0, 2),
              seat.names ? QStringLiteral("已完成（档案 %1）").arg(record) : QStringLiteral("已完成"));
    EXPECT_EQ(cell(w->placeGrid, 1, 1), seat.names ? QStringLiteral("受试者2") : QString());
    for (int row = 0; row < 2; ++row) {
      w->placeGrid->selectRow(row);
      const QString text = w->placeText->text();
      EXPECT_EQ(text.contains(QStringLiteral("档案 %1").arg(record)), seat.names && row == 0) << text.toStdString();
      EXPECT_FALSE(text.contains(QStringLiteral("受试者1")) || text.contains(QStringLiteral("受试者2")))
          << text.toStdString();
    }
    EXPECT_EQ(w->reissueButton->isEnabled(), seat.reissues);
    QString error;
    const QString fresh = w->live()->reissue(Store::places(id)[1].id, &error);
    EXPECT_EQ(fresh.isEmpty(), !seat.reissues) << error.toStdString();
    if (!seat.reissues) {
      EXPECT_EQ(error, QStringLiteral("当前操作员（录入员）只能重新发放自己开设的施测的名额。"));
    } else {
      // The place's new holder goes on from the first item without an answer, and sees which
      // items have one, not what it was.
      const Live::Reply state = w->live()->state(fresh, newToken());
      ASSERT_EQ(state.status, 200);
      const QString shown = state.body.value(QStringLiteral("answers")).toString();
      EXPECT_EQ(shown, QString(9, QLatin1Char('x')) + QString(390, QLatin1Char('0')));
      EXPECT_EQ(state.body.value(QStringLiteral("resume")).toInt(), 10);
    }
    dialogs.confirmAnswers = {true};  // the close box closes the running sitting, once asked
    w->close();
    processEvents();
  }
  Accounts::setCurrent({});
  Accounts::setInUse(false);
}

// The close box while the sitting runs: it asks; kept, the window and the server go on; confirmed,
// the sitting closes as 关闭施测 closes it (the port free) and the menu opens the window afresh.
TEST(SittingWindow, TheCloseBoxAsksAndThenClosesTheSitting) {
  TestStore store(StoreKind::Files);
  ScriptedDialogs dialogs;
  Settings::setText(Settings::Key::SittingPort, QStringLiteral("0"));
  openGroupSitting();
  QPointer<frmmmpiSitting> w = WindowRegistry::find<frmmmpiSitting>();
  ASSERT_TRUE(w);
  // Nothing running: the window simply closes.
  w->close();
  processEvents();
  EXPECT_FALSE(w);
  EXPECT_TRUE(dialogs.calls.isEmpty());

  openGroupSitting();
  w = WindowRegistry::find<frmmmpiSitting>();
  ASSERT_TRUE(w);
  w->nameText->setText(QStringLiteral("初一（2）班"));
  w->addressCombo->setCurrentIndex(w->addressCombo->findData(QStringLiteral("127.0.0.1")));
  ASSERT_TRUE(w->openNew());
  const quint16 port = w->server()->port();

  dialogs.confirmAnswers = {false};
  w->close();
  processEvents();
  ASSERT_TRUE(w);
  ASSERT_EQ(dialogs.calls.size(), 1);
  EXPECT_EQ(dialogs.calls[0].kind, QStringLiteral("confirm"));
  EXPECT_TRUE(dialogs.calls[0].text.contains(QStringLiteral("关闭施测"))) << dialogs.calls[0].text.toStdString();
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(w->server() && w->server()->listening());

  dialogs.confirmAnswers = {true};
  w->close();
  processEvents();
  EXPECT_FALSE(w);
  QTcpSocket probe;
  probe.connectToHost(QHostAddress::LocalHost, port);
  EXPECT_FALSE(probe.waitForConnected(2000)) << "the port is still served";
  EXPECT_EQ(Store::unfinished().size(), 1);  // kept to be continued

  openGroupSitting();
  w = WindowRegistry::find<frmmmpiSitting>();
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(w->reopenButton->isEnabled());
  w->close();
  processEvents();
  Settings::setText(Settings::Key::SittingPort, Settings::defaultText(Settings::Key::SittingPort));
}
