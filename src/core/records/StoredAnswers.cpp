// Reading and writing the answers table; its name is checked against the file's own tables.
#include "core/records/StoredAnswers.h"

#include "core/store/Database.h"
#include "core/store/Schema.h"

#include <QSqlError>
#include <QSqlQuery>

namespace StoredAnswers {

QString tableFor(const QString& table) {
  return table.compare(QLatin1String("user"), Qt::CaseInsensitive) == 0 ? Schema::kAnswersTable
                                                                        : table + QStringLiteral("_answers");
}

bool wellFormed(const QByteArray& answers) {
  if (answers.size() != Schema::kAnswerCount) return false;
  for (char c : answers)
    if (c != '0' && c != '1' && c != '2') return false;
  return true;
}

QByteArray load(const QSqlDatabase& db, qint64 id, const QString& table) {
  const QString name = Db::findTable(db, tableFor(table));
  if (name.isEmpty()) return {};
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(QStringLiteral("SELECT \"answers\" FROM %1 WHERE \"ID\" = ?").arg(Db::quoteIdent(name)));
  q.addBindValue(id);
  if (!q.exec() || !q.next()) return {};
  const QByteArray answers = q.value(0).toString().toLatin1();
  return wellFormed(answers) ? answers : QByteArray();
}

bool save(QSqlDatabase& db, qint64 id, const QByteArray& answers, QString* error, const QString& table) {
  if (!wellFormed(answers)) {
    if (error) *error = QStringLiteral("答卷应为 399 个 0、1、2 字符。");
    return false;
  }
  QString name = Db::findTable(db, tableFor(table));
  QSqlQuery q(db);
  if (name.isEmpty()) {
    name = tableFor(table);
    if (!q.exec(Schema::answersTableSql(name))) {
      if (error) *error = Db::describe(q.lastError());
      return false;
    }
  }
  // A record ID is never given twice, but a row left by a deleted record must not block the new one.
  q.prepare(QStringLiteral("DELETE FROM %1 WHERE \"ID\" = ?").arg(Db::quoteIdent(name)));
  q.addBindValue(id);
  if (!q.exec()) {
    if (error) *error = Db::describe(q.lastError());
    return false;
  }
  q.prepare(QStringLiteral("INSERT INTO %1 (\"ID\", \"answers\") VALUES (?, ?)").arg(Db::quoteIdent(name)));
  q.addBindValue(id);
  q.addBindValue(QString::fromLatin1(answers));
  if (!q.exec()) {
    if (error) *error = Db::describe(q.lastError());
    return false;
  }
  return true;
}

}  // namespace StoredAnswers
