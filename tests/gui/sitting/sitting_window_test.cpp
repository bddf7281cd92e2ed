// The group sitting window with real widgets: opening a sitting, its codes, the places' states as a
// subject answers over HTTP, abandoning a place, closing and opening the sitting again.
#include "core/base/Settings.h"
#include "gui/sitting/frmmmpiSitting.h"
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
  w->close();
  Settings::setText(Settings::Key::SittingPort, Settings::defaultText(Settings::Key::SittingPort));
  Settings::setText(Settings::Key::SittingHttps, Settings::defaultText(Settings::Key::SittingHttps));
}
