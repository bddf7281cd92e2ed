// Small record and norm fixtures for the record tests.
#pragma once

#include "core/store/DataFolder.h"
#include "core/store/Database.h"

#include <gtest/gtest.h>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariantMap>

// Appends one row to `user` with the given columns (the rest null); returns its ID.
inline qlonglong addRecord(const QVariantMap& values) {
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  QStringList names, marks;
  for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
    names << Db::quoteIdent(it.key());
    marks << QStringLiteral("?");
  }
  QSqlQuery q(db);
  q.prepare(QStringLiteral("INSERT INTO \"user\" (%1) VALUES (%2)")
                .arg(names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
  for (const QVariant& v : values) q.addBindValue(v);
  EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
  return q.lastInsertId().toLongLong();
}

// Sets norm row k (0-based) of both norm tables.
inline void setNorms(int k, double mFemale, double sdFemale, double mMale, double sdMale) {
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  for (const char* table : {"Tfen", "chTfen"}) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE \"%1\" SET m_female = ?, sd_female = ?, m_male = ?, sd_male = ? WHERE rowid = "
                             "(SELECT rowid FROM \"%1\" ORDER BY rowid LIMIT 1 OFFSET %2)")
                  .arg(QLatin1String(table))
                  .arg(k));
    q.addBindValue(mFemale);
    q.addBindValue(sdFemale);
    q.addBindValue(mMale);
    q.addBindValue(sdMale);
    EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
  }
}
