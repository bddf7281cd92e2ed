// The "数据库连接…" window on real widgets against the run's test server (TestServer): trying
// connections, and saving one without its password.
#include "core/store/Server.h"
#include "gui/datamgmt/DatabaseConnection.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSqlQuery>

TEST(DatabaseConnection, TestsTheConnectionAndNamesWhatItFound) {
  TestDataFolder folder;
  const QString empty = TestServer::createDatabase();
  const QString foreign = TestServer::createDatabase();
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("foreign"));
    const auto a = Server::parse(foreign);
    db.setHostName(a->host);
    db.setUserName(a->user);
    db.setDatabaseName(a->database);
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("CREATE TABLE patients (id int)")));
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("foreign"));

  DatabaseConnection w;
  w.show();
  const struct {
    QString url;
    const char* says;
  } cases[] = {
      {empty, "连接成功"},
      {TestServer::url(), "连接成功"},
      {foreign, "patients"},
      {QStringLiteral("postgresql://mmpi@/mmpi?host=/nonexistent-socket-folder"),
       "无法连接数据库服务器 mmpi@/nonexistent-socket-folder/mmpi"},
      {QStringLiteral("http://example.org/mmpi"), "应以 postgresql:// 开头"},
      {QStringLiteral("postgresql://mmpi@/mmpi?host=/x&sslmode=sometimes"), "sslmode"},
  };
  for (const auto& c : cases) {
    w.Url->setText(c.url);
    w.TestButton->click();
    EXPECT_TRUE(w.Result->text().contains(QString::fromUtf8(c.says)))
        << c.url.toStdString() << " → " << w.Result->text().toStdString();
  }
  TestServer::dropDatabase(empty);
  TestServer::dropDatabase(foreign);
}

TEST(DatabaseConnection, SavesTheSettingButNeverThePassword) {
  TestDataFolder folder;
  // The settings file is named after the organisation, as the program names it.
  QCoreApplication::setOrganizationName(QStringLiteral("mmpi399"));
  DatabaseConnection w;
  const QString withPassword = QStringLiteral("postgresql://mmpi:s3cret-Word@db.example.org:5433/mmpi?sslmode=require");
  w.Url->setText(withPassword);
  w.Password->setText(QStringLiteral("typed-Secret"));
  w.Workstation->setText(QStringLiteral("咨询室二"));
  w.SaveButton->click();
  EXPECT_TRUE(w.Result->text().contains(QStringLiteral("已保存"))) << w.Result->text().toStdString();
  EXPECT_EQ(Server::saved(), QStringLiteral("postgresql://mmpi@db.example.org:5433/mmpi?sslmode=require"));
  EXPECT_EQ(Server::workstation(), QStringLiteral("咨询室二"));
  QSettings settings;
  settings.sync();
  QFile file(settings.fileName());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray stored = file.readAll();
  EXPECT_FALSE(stored.contains("s3cret-Word"));
  EXPECT_FALSE(stored.contains("typed-Secret"));

  // An empty address goes back to the files.
  w.Url->clear();
  w.SaveButton->click();
  EXPECT_TRUE(Server::saved().isEmpty());
  Server::saveWorkstation(QString());
}
