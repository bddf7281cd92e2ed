// A one-row table of our own in testdb.db, written in the same WAL file as the answers.
#include "core/session/TestSession.h"

#include "core/base/Log.h"
#include "core/base/PersonalFields.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"

#include <QSqlError>
#include <QSqlQuery>

namespace TestSession {
namespace {
QString key(int i) { return QString::fromLatin1(PersonalFields::kFields[i].sessionKey); }

QSqlDatabase database(QString* error) {
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours, error);
  if (!db.isValid()) return db;
  QStringList columns;
  for (int i = 0; i < PersonalFields::kCount; ++i) columns << QLatin1Char('"') + key(i) + QStringLiteral("\" TEXT");
  QSqlQuery(db).exec(QStringLiteral("CREATE TABLE IF NOT EXISTS \"mmpi_session\" (") +
                     columns.join(QStringLiteral(", ")) + QLatin1Char(')'));
  return db;
}
}  // namespace

bool begin(const CurrentTestRecord& test, QString* error) {
  QSqlDatabase db = database(error);
  if (!db.isValid()) return false;
  QSqlError why;
  const bool ok = Db::transact(
      db,
      [&] {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("DELETE FROM \"mmpi_session\""))) return why = q.lastError(), false;
        QStringList marks;
        for (int i = 0; i < PersonalFields::kCount; ++i) marks << QStringLiteral("?");
        q.prepare(QStringLiteral("INSERT INTO \"mmpi_session\" VALUES (") + marks.join(QLatin1Char(',')) +
                  QLatin1Char(')'));
        for (const QString* s : test.personalTexts()) q.addBindValue(*s);
        if (!q.exec()) return why = q.lastError(), false;
        return true;
      },
      &why);
  if (!ok && error)
    *error = QStringLiteral("无法记录本次测试的受试者资料：%1").arg(Db::failureText(db, Db::describe(why)));
  return ok;
}

void end() {
  QSqlDatabase db = database(nullptr);
  QSqlQuery q(db);
  if (db.isValid() && !q.exec(QStringLiteral("DELETE FROM \"mmpi_session\"")))
    qCWarning(lcCore) << "the test in progress could not be forgotten:" << q.lastError().text();
}

void endFor(const CurrentTestRecord& test) {
  const std::optional<CurrentTestRecord> kept = unfinished();
  if (!kept) return;
  const auto mine = test.personalTexts();
  const auto theirs = kept->personalTexts();
  for (size_t i = 0; i < mine.size(); ++i)
    if (*mine[i] != *theirs[i]) return;
  QSqlDatabase db = database(nullptr);
  QSqlQuery q(db);
  if (!db.isValid() || !q.exec(QStringLiteral("SELECT \"keys\" FROM \"Achievement\" ORDER BY \"ID\""))) return;
  QByteArray sheet;
  while (q.next()) {
    const QString k = q.value(0).toString();
    sheet += k == QStringLiteral("是") ? '1' : k == QStringLiteral("否") ? '2' : '0';
  }
  if (sheet == test.answers) end();
}

std::optional<CurrentTestRecord> unfinished() {
  QSqlDatabase db = database(nullptr);
  if (!db.isValid()) return std::nullopt;
  QSqlQuery q(db);
  if (!q.exec(QStringLiteral("SELECT * FROM \"mmpi_session\"")) || !q.next()) return std::nullopt;
  CurrentTestRecord t;
  int i = 0;
  for (QString* s : t.personalTexts()) *s = q.value(key(i++)).toString();
  return t;
}

int firstUnanswered() {
  QSqlDatabase db = database(nullptr);
  QSqlQuery q(db);
  if (db.isValid() && q.exec(QStringLiteral("SELECT min(\"ID\") FROM \"Achievement\" WHERE \"keys\" = ''")) &&
      q.next() && !q.value(0).isNull())
    return q.value(0).toInt();
  return 399;
}

}  // namespace TestSession
