// Test data folders and event helpers.
#include "support/TestSupport.h"

#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/Server.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

TestDataFolder::TestDataFolder() {
  DataFolder::setPath(dir_.path());
  QString error;
  if (!DataFolder::ensure(&error)) ADD_FAILURE() << error.toStdString();
}

TestDataFolder::~TestDataFolder() { Db::closeAll(); }

QString TestDataFolder::file(const QString& name) const { return QDir(dir_.path()).filePath(name); }

ToolRun runTool(const QStringList& arguments, const QByteArray& input) { return runToolWith({}, arguments, input); }

ToolRun runToolWith(const QStringList& environment, const QStringList& arguments, const QByteArray& input) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const QString& e : environment) env.insert(e.section(QLatin1Char('='), 0, 0), e.section(QLatin1Char('='), 1));
  p.setProcessEnvironment(env);
  // A session of its own, without a controlling terminal: a password prompt never reaches the terminal
  // the tests were started from.
  p.setChildProcessModifier([] { ::setsid(); });
  p.start(QDir(qEnvironmentVariable("MMPI_TEST_BUILD_DIR")).filePath(QStringLiteral("mmpi-tool")), arguments);
  p.write(input);
  p.closeWriteChannel();
  p.waitForFinished(120000);
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
          p.readAllStandardError()};
}

QByteArray answersOnDisk() {
  QByteArray out;
  {
    const bool server = DataFolder::onServer();
    QSqlDatabase db = QSqlDatabase::addDatabase(server ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"),
                                                QStringLiteral("answers-on-disk"));
    if (server) {
      const auto a = Server::parse(DataFolder::recordsDb());
      db.setHostName(a->host);
      db.setUserName(a->user);
      db.setDatabaseName(a->database);
    } else {
      db.setDatabaseName(DataFolder::recordsDb());
    }
    EXPECT_TRUE(db.open());
    QSqlQuery q(db);
    if (server) {
      q.prepare(QStringLiteral("SELECT set_config('mmpi.workstation', ?, false)"));
      q.addBindValue(Server::workstation());
      EXPECT_TRUE(q.exec());
    }
    q.exec(server ? QStringLiteral("SELECT keys FROM \"Achievement\" ORDER BY \"ID\"")
                  : QStringLiteral("SELECT keys FROM Achievement ORDER BY rowid"));
    while (q.next()) {
      const QString k = q.value(0).toString();
      out += k == QStringLiteral("是") ? '1' : k == QStringLiteral("否") ? '2' : k.isEmpty() ? '0' : '?';
    }
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("answers-on-disk"));
  return out;
}

void processEvents(int times) {
  for (int i = 0; i < times; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}

namespace TestServer {
namespace {
int g_serial = 0;

// A connection of the tests' own to the cluster's database "mmpi", for creating and dropping.
QSqlDatabase admin() {
  const QString name = QStringLiteral("test-server-admin");
  if (QSqlDatabase::contains(name)) {
    QSqlDatabase db = QSqlDatabase::database(name, false);
    if (db.isOpen()) return db;
  }
  QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                 : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
  db.setHostName(folder());
  db.setUserName(QStringLiteral("mmpi"));
  db.setDatabaseName(QStringLiteral("mmpi"));
  EXPECT_TRUE(db.open()) << "the test server does not answer: " << db.lastError().text().toStdString();
  return db;
}

QString databaseOf(const QString& url) {
  const auto a = Server::parse(url);
  return a ? a->database : QString();
}

}  // namespace

QString folder() {
  const QString dir = qEnvironmentVariable("MMPI_TEST_PG_DIR");
  EXPECT_FALSE(dir.isEmpty()) << "MMPI_TEST_PG_DIR is not set: run the tests through ctest, which starts the server";
  EXPECT_TRUE(QFileInfo::exists(QDir(dir).filePath(QStringLiteral(".s.PGSQL.5432"))))
      << "no PostgreSQL server is running in " << dir.toStdString();
  return dir;
}

QString url() { return QStringLiteral("postgresql://mmpi@/mmpi?host=") + folder(); }

QString createDatabase() {
  const QString name = QStringLiteral("t%1_%2_%3")
                           .arg(QCoreApplication::applicationPid())
                           .arg(QDateTime::currentMSecsSinceEpoch())
                           .arg(++g_serial);
  QSqlQuery q(admin());
  EXPECT_TRUE(q.exec(QStringLiteral("CREATE DATABASE %1").arg(Db::quoteIdent(name))))
      << q.lastError().text().toStdString();
  return QStringLiteral("postgresql://mmpi@/%1?host=%2").arg(name, folder());
}

void dropDatabase(const QString& url) {
  const QString name = databaseOf(url);
  if (name.isEmpty()) return;
  QSqlQuery q(admin());
  q.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(Db::quoteIdent(name)));
}

}  // namespace TestServer

PrivateCluster::PrivateCluster() {
  // The server's own account must reach the cluster folder inside.
  QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                         QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
  EXPECT_TRUE(script(QStringLiteral("start")))
      << "could not start a PostgreSQL cluster in " << dir_.path().toStdString();
  url_ = QStringLiteral("postgresql://mmpi@/mmpi?host=") + QDir(dir_.path()).filePath(QStringLiteral("c"));
  // Its password is in its own file; the run's file serves the run's cluster.
  qputenv("PGPASSFILE", QFile::encodeName(QDir(dir_.path()).filePath(QStringLiteral("c/pgpass"))));
}

PrivateCluster::~PrivateCluster() {
  script(QStringLiteral("stop"));
  qputenv("PGPASSFILE", QFile::encodeName(QDir(TestServer::folder()).filePath(QStringLiteral("pgpass"))));
}

bool PrivateCluster::stop() { return script(QStringLiteral("pause")); }
bool PrivateCluster::start() { return script(QStringLiteral("resume")); }

bool PrivateCluster::script(const QString& action) {
  QProcess p;
  p.start(QDir(qEnvironmentVariable("MMPI_SOURCE_DIR")).filePath(QStringLiteral("scripts/pg-cluster")),
          {action, QDir(dir_.path()).filePath(QStringLiteral("c"))});
  p.waitForFinished(120000);
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

std::string storeKindName(const testing::TestParamInfo<StoreKind>& info) {
  return info.param == StoreKind::Files ? "Files" : "Server";
}

TestStore::TestStore(StoreKind kind) : kind_(kind) {
  if (kind == StoreKind::Server) {
    url_ = TestServer::createDatabase();
    ownDatabase_ = true;
    Server::use(url_);
  } else {
    Server::useFiles();
  }
  folder_ = std::make_unique<TestDataFolder>();
}

TestStore::TestStore(const PrivateCluster& cluster) : kind_(StoreKind::Server), url_(cluster.url()) {
  Server::use(url_);
  folder_ = std::make_unique<TestDataFolder>();
}

TestStore::~TestStore() {
  folder_.reset();
  Db::closeAll();
  Server::useFiles();
  if (ownDatabase_) TestServer::dropDatabase(url_);
}
