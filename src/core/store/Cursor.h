// A data-bound cursor over a table or a SELECT of one database file, as the windows use it.
#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

class Cursor {
 public:
  Cursor() = default;
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;
  ~Cursor() { close(); }

  // Opens a table (rows in stored order, editable) or a SELECT statement (read-only, values bound in
  // order to its "?" placeholders) and stands on the first row. False with a Chinese message on error.
  bool open(const QString& dbPath, const QString& source, QString* error = nullptr, const QVariantList& bindings = {});
  bool open(const QSqlDatabase& db, const QString& source, QString* error = nullptr, const QVariantList& bindings = {});
  // Opens a table only to append rows (saving a record): no rows are read until a move, so a store of a
  // million records is not read for one insert. The cursor stands at the end until then.
  bool openForAppend(const QSqlDatabase& db, const QString& table, QString* error = nullptr);
  bool isOpen() const { return open_; }
  void close();

  void moveFirst();
  void moveLast();
  void moveNext();
  void movePrevious();
  bool atEnd() const { return eof_; }
  bool atStart() const { return bof_; }
  // Stands on the first row whose column equals the value (compared as numbers when both are); false
  // and at end when there is none.
  bool findFirst(const QString& column, const QVariant& value);

  // The current row's value; an invalid QVariant off the rows or for an unknown column.
  QVariant field(const QString& name) const;
  QVariant field(int position) const;
  QString text(const QString& name) const { return field(name).toString(); }
  QStringList columns() const { return columns_; }

  // edit + setField + update changes the current row; addNew + setField + update appends a row (the
  // store numbers ID; the cursor stays where it stood and the next move sees the new row). update
  // returns false with the store's message and changes nothing on failure.
  void edit();
  void addNew();
  void setField(const QString& name, const QVariant& value);
  bool update(QString* error = nullptr);
  void cancelUpdate();

  // Rows of the table or query; 0, with the store's message in *error, when they cannot be counted.
  int count(QString* error = nullptr) const;
  // The row key (Db::rowKey) of the row the last addNew + update appended: the rowid in the files,
  // "ID" on the server; invalid before one.
  QVariant lastInsertId() const { return lastInsertId_; }
  QSqlDatabase database() const { return db_; }
  QString lastError() const { return lastError_; }

 private:
  bool exec(QString* error);
  void tableSelect();  // select_ and key_ for the table in table_
  bool refresh();
  // A move that ends early because a page could not be read leaves the engine's words in lastError.
  void noteReadError();
  int columnIndex(const QString& name) const;

  QSqlDatabase db_;
  QString table_;  // set for a table source
  QString key_;    // what keys its rows (Db::rowKey)
  QString select_;
  QVariantList bindings_;
  QSqlQuery query_;
  QStringList columns_;
  int offset_ = 0;  // 1 when the query carries the row key column first
  bool open_ = false, bof_ = true, eof_ = true, stale_ = false;
  QHash<int, QHash<int, QVariant>> written_;  // values updated since the query ran, by row, by column
  enum class Mode { None, Edit, Add } mode_ = Mode::None;
  QHash<QString, QVariant> pending_;
  // The UPDATE of the last edit, kept prepared: the next edit of the same columns (the next answer of
  // a test) runs it again, one round trip to a server instead of three (prepare, run, release).
  QSqlQuery editQuery_;
  QString editSql_;
  QString lastError_;
  QVariant lastInsertId_;
};
