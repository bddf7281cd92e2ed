// Small fixtures for the scoring tests: a key, norm tables and an answer sheet written into the
// test's data folder.
#pragma once

#include "core/base/FactorOrder.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"

#include <QSqlQuery>
#include <QString>
#include <tuple>
#include <vector>

struct FixtureKeyRow {
  QString type;
  QVariant yes, no;  // an invalid QVariant is stored as NULL
};

// Replaces every row of tab1.
inline bool setKey(const std::vector<FixtureKeyRow>& rows) {
  QSqlDatabase db = Db::open(DataFolder::keyDb(), Db::Kind::Ours);
  QSqlQuery q(db);
  bool ok = db.transaction() && q.exec(QStringLiteral("DELETE FROM tab1"));
  q.prepare(QStringLiteral("INSERT INTO tab1 (type, yes, no) VALUES (?, ?, ?)"));
  for (const FixtureKeyRow& r : rows) {
    q.addBindValue(r.type);
    q.addBindValue(r.yes.isValid() ? r.yes : QVariant(QMetaType(QMetaType::Int)));
    q.addBindValue(r.no.isValid() ? r.no : QVariant(QMetaType(QMetaType::Int)));
    ok = ok && q.exec();
  }
  return db.commit() && ok;
}

// Replaces a norm table by `rows` rows, each with these means and standard deviations.
inline bool setNorms(const QString& table, int rows, float mFemale, float sdFemale, float mMale, float sdMale) {
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  QSqlQuery q(db);
  bool ok = db.transaction() && q.exec(QStringLiteral("DELETE FROM %1").arg(Db::quoteIdent(table)));
  q.prepare(QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?, ?)").arg(Db::quoteIdent(table)));
  for (int i = 0; i < rows; ++i) {
    for (float v : {mFemale, sdFemale, mMale, sdMale}) q.addBindValue(double(v));
    ok = ok && q.exec();
  }
  return db.commit() && ok;
}

// Sets one row's value of a norm table (1-based row in stored order).
inline bool setNorm(const QString& table, int row, const QString& column, double value) {
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  QSqlQuery q(db);
  q.prepare(QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = (SELECT rowid FROM %1 ORDER BY rowid LIMIT 1 OFFSET ?)")
                .arg(Db::quoteIdent(table), Db::quoteIdent(column)));
  q.addBindValue(value);
  q.addBindValue(row - 1);
  return q.exec() && q.numRowsAffected() == 1;
}

// Writes the answer sheet: sheet[k] is '1' (是), '2' (否) or '0' ("") for item k + 1.
inline bool setAnswers(const QByteArray& sheet) {
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  QSqlQuery q(db);
  bool ok = db.transaction();
  q.prepare(QStringLiteral("UPDATE Achievement SET keys = ? WHERE ID = ?"));
  for (int k = 0; k < sheet.size(); ++k) {
    const char c = sheet[k];
    q.addBindValue(c == '1' ? QStringLiteral("是") : c == '2' ? QStringLiteral("否") : QString(QLatin1String("")));
    q.addBindValue(k + 1);
    ok = ok && q.exec();
  }
  return db.commit() && ok;
}

// The answers stored in Achievement, in the same form.
inline QByteArray storedAnswers() {
  QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
  q.exec(QStringLiteral("SELECT keys FROM Achievement ORDER BY rowid"));
  QByteArray out;
  while (q.next()) {
    const QString k = q.value(0).toString();
    out += k == QStringLiteral("是") ? '1' : k == QStringLiteral("否") ? '2' : k.isEmpty() ? '0' : '?';
  }
  return out;
}
