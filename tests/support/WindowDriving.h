// What the window tests share to drive a window and look at the store: clicks, grid selections,
// statements and one-column reads on a connection, an operator signed in for a scope.
#pragma once

#include "core/accounts/Operator.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>

inline QSqlDatabase records() { return Db::open(DataFolder::recordsDb(), Db::Kind::Ours); }

inline void exec(QSqlDatabase db, const QString& sql) {
  QSqlQuery q(db);
  ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
}

// The first column of every row the statement gives, as texts.
inline QStringList column(QSqlDatabase db, const QString& sql) {
  QStringList out;
  QSqlQuery q(db);
  EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
  while (q.next()) out << q.value(0).toString();
  return out;
}

inline void click(QPushButton* b) {
  ASSERT_TRUE(b);
  QTest::mouseClick(b, Qt::LeftButton);
  processEvents();
}

// Whole rows selected in this order.
inline void selectRows(QTableView* view, const QList<int>& rows) {
  view->clearSelection();
  for (int r : rows)
    view->selectionModel()->select(view->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// An operator of this role signed in, with accounts in use, until the scope ends.
struct SignedIn {
  explicit SignedIn(Accounts::Role role) {
    Accounts::setCurrent({QStringLiteral("测试员"), role});
    Accounts::setInUse(true);
  }
  ~SignedIn() {
    Accounts::setCurrent({});
    Accounts::setInUse(false);
  }
};
