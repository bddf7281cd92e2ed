// Cursor over QSqlQuery: a scrollable result, with writes going straight to the file.
#include "core/store/Cursor.h"

#include "core/store/Database.h"

#include <QSqlError>
#include <QSqlRecord>

bool Cursor::open(const QString& dbPath, const QString& source, QString* error, const QVariantList& bindings) {
  QSqlDatabase db = Db::open(dbPath, Db::Kind::Ours, error);
  if (!db.isValid()) {
    lastError_ = error ? *error : QString();
    return false;
  }
  return open(db, source, error, bindings);
}

bool Cursor::open(const QSqlDatabase& db, const QString& source, QString* error, const QVariantList& bindings) {
  close();
  db_ = db;
  bindings_ = bindings;
  const QString trimmed = source.trimmed();
  if (trimmed.startsWith(QLatin1String("select"), Qt::CaseInsensitive)) {
    table_.clear();
    select_ = trimmed;
    offset_ = 0;
  } else {
    table_ = Db::findTable(db, trimmed);
    if (table_.isEmpty()) {
      lastError_ = QStringLiteral("数据库中找不到数据表 %1。").arg(trimmed);
      if (error) *error = lastError_;
      return false;
    }
    tableSelect();
  }
  if (!exec(error)) return false;
  open_ = true;
  return true;
}

void Cursor::tableSelect() {
  key_ = Db::rowKey(db_, table_);
  // The server's position column only orders the rows: the cursor shows the columns the files have.
  QString shown = QStringLiteral("*");
  if (key_ == Db::quoteIdent(Db::kPositionColumn)) {
    QStringList names;
    for (const QString& c : Db::columnNames(db_, table_))
      if (c != Db::kPositionColumn) names << Db::quoteIdent(c);
    shown = names.join(QStringLiteral(", "));
  }
  select_ = QStringLiteral("SELECT %2, %3 FROM %1 ORDER BY %2").arg(Db::quoteIdent(table_), key_, shown);
  offset_ = 1;
}

bool Cursor::openForAppend(const QSqlDatabase& db, const QString& table, QString* error) {
  close();
  db_ = db;
  bindings_.clear();
  columns_.clear();
  table_ = Db::findTable(db, table);
  if (table_.isEmpty()) {
    lastError_ = QStringLiteral("数据库中找不到数据表 %1。").arg(table);
    if (error) *error = lastError_;
    return false;
  }
  tableSelect();
  for (const QString& c : Db::columnNames(db, table_))
    if (c != Db::kPositionColumn) columns_ << c;
  if (columns_.isEmpty()) {
    QString why;
    if (!Db::revive(db_, &why)) why.prepend(QLatin1Char('\n'));
    lastError_ = QStringLiteral("无法读取数据表 %1 的各列。%2").arg(table_, why);
    if (error) *error = lastError_;
    return false;
  }
  // The rows are read by the first move.
  open_ = stale_ = true;
  return true;
}

bool Cursor::exec(QString* error) {
  Db::revive(db_);
  query_ = QSqlQuery(db_);
  query_.setForwardOnly(false);
  if (!query_.prepare(select_)) {
    lastError_ = QStringLiteral("查询失败：%1").arg(Db::describe(query_.lastError()));
    if (error) *error = lastError_;
    return false;
  }
  for (const QVariant& v : bindings_) query_.addBindValue(v);
  if (!query_.exec()) {
    lastError_ = QStringLiteral("查询失败：%1").arg(Db::failureText(db_, Db::describe(query_.lastError())));
    if (error) *error = lastError_;
    return false;
  }
  columns_.clear();
  const QSqlRecord rec = query_.record();
  for (int i = offset_; i < rec.count(); ++i) columns_ << rec.fieldName(i);
  written_.clear();
  stale_ = false;
  bof_ = eof_ = !query_.first();
  return true;
}

void Cursor::close() {
  editQuery_ = QSqlQuery();
  editSql_.clear();
  query_ = QSqlQuery();
  db_ = QSqlDatabase();
  open_ = false;
  bof_ = eof_ = true;
  written_.clear();
  pending_.clear();
  mode_ = Mode::None;
}

bool Cursor::refresh() {
  if (stale_) exec(nullptr);
  return open_;
}

void Cursor::moveFirst() {
  if (!refresh()) return;
  const bool on = query_.first();
  bof_ = eof_ = !on;
  if (!on) noteReadError();
}

void Cursor::moveLast() {
  if (!refresh()) return;
  const bool on = query_.last();
  bof_ = eof_ = !on;
  if (!on) noteReadError();
}

void Cursor::noteReadError() {
  if (query_.lastError().isValid())
    lastError_ = QStringLiteral("读取数据时出错，数据库文件已损坏：%1").arg(query_.lastError().text());
}

void Cursor::moveNext() {
  if (!refresh() || eof_) return;
  if (bof_) {
    moveFirst();
    return;
  }
  if (!query_.next()) {
    eof_ = true;
    noteReadError();
    // Keep the result usable for movePrevious from past the end.
  }
}

void Cursor::movePrevious() {
  if (!refresh() || bof_) return;
  if (eof_) {
    const bool on = query_.last();
    eof_ = false;
    bof_ = !on;
    if (!on) eof_ = true;
    return;
  }
  if (!query_.previous()) bof_ = true;
}

bool Cursor::findFirst(const QString& column, const QVariant& value) {
  if (!refresh()) return false;
  const int c = columnIndex(column);
  if (c < 0) return false;
  bool numeric = false;
  const double wanted = value.toDouble(&numeric);
  for (bool on = query_.first(); on; on = query_.next()) {
    bof_ = eof_ = false;
    const QVariant v = field(c);
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (numeric && ok ? d == wanted : v.toString() == value.toString()) return true;
  }
  eof_ = true;
  bof_ = false;
  return false;
}

int Cursor::columnIndex(const QString& name) const {
  for (int i = 0; i < columns_.size(); ++i)
    if (columns_[i].compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

QVariant Cursor::field(const QString& name) const { return field(columnIndex(name)); }

QVariant Cursor::field(int position) const {
  if (!open_ || bof_ || eof_ || position < 0 || position >= columns_.size()) return {};
  const auto row = written_.constFind(query_.at());
  if (row != written_.constEnd()) {
    const auto v = row->constFind(position);
    if (v != row->constEnd()) return *v;
  }
  return query_.value(position + offset_);
}

void Cursor::edit() {
  mode_ = Mode::Edit;
  pending_.clear();
}

void Cursor::addNew() {
  mode_ = Mode::Add;
  pending_.clear();
}

void Cursor::setField(const QString& name, const QVariant& value) { pending_.insert(name, value); }

void Cursor::cancelUpdate() {
  mode_ = Mode::None;
  pending_.clear();
}

bool Cursor::update(QString* error) {
  auto fail = [&](const QString& message) {
    lastError_ = message;
    if (error) *error = message;
    cancelUpdate();
    return false;
  };
  if (!open_ || table_.isEmpty()) return fail(QStringLiteral("此查询结果不能修改。"));
  if (mode_ == Mode::None) return fail(QStringLiteral("没有要保存的修改。"));
  QStringList names;
  QVariantList values;
  QList<int> indexes;
  for (auto it = pending_.constBegin(); it != pending_.constEnd(); ++it) {
    const int c = columnIndex(it.key());
    if (c < 0) return fail(QStringLiteral("数据表 %1 中没有字段 %2。").arg(table_, it.key()));
    names << Db::quoteIdent(columns_[c]);
    values << it.value();
    indexes << c;
  }
  // A server connection lost since the last statement is opened again; the write then goes to the
  // new session or fails as a whole.
  QString why;
  if (!Db::revive(db_, &why)) return fail(why);
  QSqlQuery q(db_);
  if (mode_ == Mode::Edit) {
    if (bof_ || eof_) return fail(QStringLiteral("没有当前记录。"));
    QStringList sets;
    for (const QString& n : names) sets << n + QStringLiteral(" = ?");
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                            .arg(Db::quoteIdent(table_), sets.join(QStringLiteral(", ")), key_);
    auto prepare = [&] {
      editSql_.clear();
      editQuery_ = QSqlQuery(db_);
      if (!editQuery_.prepare(sql)) return false;
      editSql_ = sql;
      return true;
    };
    auto run = [&] {
      for (int i = 0; i < values.size(); ++i) editQuery_.bindValue(i, values[i]);
      editQuery_.bindValue(int(values.size()), query_.value(0));
      return editQuery_.exec();
    };
    bool done = (editSql_ == sql || prepare()) && run();
    // A server session opened again since (a lost connection revived) no longer knows the prepared
    // statement: nothing ran, so it is prepared in the new session and run once more.
    if (!done && Db::isServer(db_) && editQuery_.lastError().nativeErrorCode() == QLatin1String("26000"))
      done = prepare() && run();
    if (!done) {
      const QString why = Db::failureText(db_, Db::describe(editQuery_.lastError()));
      editSql_.clear();
      editQuery_ = QSqlQuery();
      return fail(why);
    }
    for (int i = 0; i < indexes.size(); ++i) written_[query_.at()][indexes[i]] = values[i];
    cancelUpdate();
    return true;
  }
  QStringList marks;
  for (int i = 0; i < names.size(); ++i) marks << QStringLiteral("?");
  QString insert = names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(Db::quoteIdent(table_))
                                   : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                         .arg(Db::quoteIdent(table_), names.join(QStringLiteral(", ")),
                                              marks.join(QStringLiteral(", ")));
  // The server names no rowid of its own: the insert returns the new row's key instead.
  const bool server = Db::isServer(db_);
  if (server) insert += QStringLiteral(" RETURNING ") + key_;
  q.prepare(insert);
  for (const QVariant& v : values) q.addBindValue(v);
  if (!q.exec()) return fail(Db::failureText(db_, Db::describe(q.lastError())));
  lastInsertId_ = server ? (q.next() ? q.value(0) : QVariant()) : q.lastInsertId();
  cancelUpdate();
  // The new row is not part of the result that ran; the next move runs it again.
  stale_ = true;
  return true;
}

int Cursor::count(QString* error) const {
  if (!open_) return 0;
  QSqlQuery q(db_);
  const QString from = table_.isEmpty() ? QStringLiteral("(%1) AS \"counted\"").arg(select_) : Db::quoteIdent(table_);
  q.prepare(QStringLiteral("SELECT COUNT(*) FROM %1").arg(from));
  for (const QVariant& v : bindings_) q.addBindValue(v);
  if (!q.exec() || !q.next()) {
    if (error) *error = Db::failureText(db_, Db::describe(q.lastError()));
    return 0;
  }
  return q.value(0).toInt();
}
