// The sitting over HTTPS with the certificate the program makes: kept in the data folder (the key its
// owner's only), the same fingerprint after a restart, the page served encrypted and refused in plain.
#include "sitting/Certificate.h"
#include "sitting/LiveSitting.h"
#include "sitting/SittingServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTcpSocket>

using namespace Sitting;

TEST(SittingHttps, TheProgramsCertificateServesThePageEncrypted) {
  TestStore store(StoreKind::Files);
  ASSERT_TRUE(QSslSocket::supportsSsl());
  QString error;
  const std::optional<Identity> made = serverIdentity(&error);
  ASSERT_TRUE(made) << error.toStdString();
  EXPECT_EQ(QFile::permissions(store.file(QStringLiteral("sitting-key.pem"))) & 0077, QFile::Permissions());
  const QString print = fingerprint(made->certificate);
  EXPECT_EQ(print.size(), 32 * 3 - 1);
  EXPECT_EQ(fingerprint(serverIdentity()->certificate), print);  // read back, not made again

  const qint64 id = Store::create(QStringLiteral("一班"), 1, QString(), QStringLiteral("王"));
  std::unique_ptr<Live> live = Live::open(id);
  ASSERT_TRUE(live);
  Server server(live.get());
  server.setIdentity(*made);
  ASSERT_TRUE(server.start({QHostAddress(QHostAddress::LocalHost)}, 0, &error)) << error.toStdString();
  const QString base = baseUrl(QHostAddress(QHostAddress::LocalHost), server.port(), true);
  ASSERT_TRUE(base.startsWith(QStringLiteral("https://")));

  // A phone that was shown this certificate's fingerprint trusts exactly it.
  QNetworkAccessManager net;
  QNetworkRequest request{QUrl(base + QStringLiteral("/p/") + live->placeToken(live->places()[0].id))};
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setCaCertificates({made->certificate});
  tls.setPeerVerifyMode(QSslSocket::VerifyNone);
  request.setSslConfiguration(tls);
  QNetworkReply* reply = net.get(request);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200)
      << reply->errorString().toStdString();
  EXPECT_TRUE(reply->readAll().contains("sitting.js"));
  EXPECT_EQ(fingerprint(reply->sslConfiguration().peerCertificate()), print);
  reply->deleteLater();

  // Plain HTTP to the encrypted port gets no page.
  QTcpSocket plain;
  plain.connectToHost(QHostAddress::LocalHost, server.port());
  ASSERT_TRUE(plain.waitForConnected(5000));
  plain.write("GET /static/sitting.css HTTP/1.1\r\nHost: x\r\n\r\n");
  plain.waitForReadyRead(500);
  EXPECT_FALSE(plain.readAll().startsWith("HTTP/1.1 200"));
}
