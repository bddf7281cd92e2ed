// Test data folders and event helpers.
#include "support/TestSupport.h"

#include "core/store/DataFolder.h"
#include "core/store/Database.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QProcess>
#include <QSqlDatabase>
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
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("answers-on-disk"));
    db.setDatabaseName(DataFolder::recordsDb());
    EXPECT_TRUE(db.open());
    QSqlQuery q(db);
    q.exec(QStringLiteral("SELECT keys FROM Achievement ORDER BY rowid"));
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
