// Structures, copies and deletes of the export and import windows, on Qt SQL.
#include "core/transfer/Transfer.h"

#include "core/base/PersonalFields.h"
#include "core/records/StoredAnswers.h"
#include "core/records/StoredConsent.h"
#include "core/records/StoredCorrections.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/Schema.h"
#include "core/store/Server.h"
#include "core/store/ServerSchema.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace Transfer {
namespace {

// The connections the transfer windows opened themselves, by path: the only ones they close.
QSet<QString>& openedHere() {
  static QSet<QString> paths;
  return paths;
}

bool sameConnection(const Side& a, const Side& b) { return a.db.connectionName() == b.db.connectionName(); }

// Runs the steps in one transaction on the target, each under its own savepoint: a failing step is
// rolled back whole and ends the run; the steps before it are committed. A step sets its second
// argument when it refuses a row itself.
Outcome runInSavepoints(QSqlDatabase db, const std::function<int(QString*, QString*)>& step) {
  Outcome out;
  if (QSqlError why; !Db::begin(db, &why)) {
    out.ok = false;
    out.error = Db::describe(why);
    return out;
  }
  // Run as they are: the server prepares no SAVEPOINT statement.
  QSqlQuery savepoint(db), release(db), rollback(db);
  const QString savepointSql = QStringLiteral("SAVEPOINT transfer_row"),
                releaseSql = QStringLiteral("RELEASE transfer_row"),
                rollbackSql = QStringLiteral("ROLLBACK TO transfer_row");
  for (;;) {
    if (!savepoint.exec(savepointSql)) {
      out.ok = false;
      out.error = Db::describe(savepoint.lastError());
      break;
    }
    QString error;
    QString reason;
    const int r = step(&error, &reason);  // 1 done, 0 nothing left, -1 failed
    if (r < 0) {
      rollback.exec(rollbackSql);
      release.exec(releaseSql);
      out.ok = false;
      out.error = reason.isEmpty() ? error : reason;
      out.reason = reason;
      break;
    }
    release.exec(releaseSql);
    if (r == 0) break;
    ++out.done;
  }
  savepoint = QSqlQuery();
  release = QSqlQuery();
  rollback = QSqlQuery();
  // A full disk or an I/O error may have rolled the whole transaction back already: then nothing is
  // stored, and nothing is committed that a later statement wrote on its own.
  if (!Db::inTransaction(db)) {
    out.ok = false;
    out.done = 0;
    if (out.error.isEmpty()) out.error = QStringLiteral("写入中断，没有存入任何记录。");
    return out;
  }
  if (!db.commit()) {
    out.error = Db::describe(db.lastError());
    db.rollback();
    out.ok = false;
    out.done = 0;
  }
  return out;
}

// Writes source rows into the target; the insert is prepared from the columns of the first row read.
// A record's answers, its agreement and its corrections, where the source keeps them, go with it under
// the target's new ID.
class RowCopier {
 public:
  RowCopier(const Side& source, const Side& target) : source_(source), target_(target) {}

  // The answers of the rows about to be copied, read ahead by their source ID; from then on a row
  // without an entry has none.
  void setAnswersAhead(QHash<qint64, QByteArray> answers) { ahead_ = std::move(answers); }
  void setConsentAhead(QHash<qint64, Consent::Agreement> agreements) { consentAhead_ = std::move(agreements); }
  void setCorrectionsAhead(QHash<qint64, QList<StoredCorrections::Entry>> corrections) {
    correctionsAhead_ = std::move(corrections);
  }

  // The row to copy, as read from the source. A text the records may not hold is refused with
  // *reason set.
  bool write(const QSqlRecord& source, QString* error, QString* reason) {
    if (!prepared_ && !prepare(source, error)) return false;
    for (int k = 0; k < columns_.size(); ++k) {
      const QVariant v = source.value(columns_[k]);
      if (v.typeId() == QMetaType::QString) {
        *reason = PersonalFields::textFault(names_[k], v.toString());
        if (!reason->isEmpty()) return false;
      }
      insert_.bindValue(k, v);
    }
    if (!insert_.exec()) {
      *error = Db::describe(insert_.lastError());
      return false;
    }
    if (idColumn_ < 0) return true;
    bool ok = false;
    const qint64 id = source.value(idColumn_).toLongLong(&ok);
    const QByteArray answers = !ok || !withAnswers_ ? QByteArray()
                               : ahead_             ? ahead_->value(id)
                                                    : StoredAnswers::load(source_.db, id, source_.table);
    std::optional<Consent::Agreement> agreement;
    if (ok && withConsent_) {
      if (consentAhead_) {
        if (const auto a = consentAhead_->constFind(id); a != consentAhead_->constEnd()) agreement = *a;
      } else {
        agreement = StoredConsent::load(source_.db, id, source_.table);
      }
    }
    QList<StoredCorrections::Entry> corrections;
    if (ok && withCorrections_) {
      if (correctionsAhead_)
        corrections = correctionsAhead_->value(id);
      else if (!StoredCorrections::load(source_.db, id, &corrections, error, source_.table))
        return false;
    }
    if (answers.isEmpty() && !agreement && corrections.isEmpty()) return true;
    // The server gives no last insert id: its insert returns the new row's ID.
    const qint64 newId =
        returning_ ? (insert_.next() ? insert_.value(0).toLongLong(&ok) : 0) : insert_.lastInsertId().toLongLong(&ok);
    if (!ok) {
      *error = QStringLiteral("无法得知新记录的序号，答卷、知情同意和资料更正记录无法随记录复制。");
      return false;
    }
    QSqlDatabase db = target_.db;
    if (!(answers.isEmpty() || StoredAnswers::save(db, newId, answers, error, target_.table)) ||
        !(!agreement || StoredConsent::save(db, newId, *agreement, error, target_.table)))
      return false;
    for (const StoredCorrections::Entry& e : corrections)
      if (!StoredCorrections::save(db, newId, e, error, target_.table)) return false;
    return true;
  }

 private:
  bool prepare(const QSqlRecord& row, QString* error) {
    QStringList names, marks;
    for (int i = 0; i < row.count(); ++i) {
      if (row.fieldName(i) == QLatin1String("ID")) {
        withAnswers_ = !Db::findTable(source_.db, StoredAnswers::tableFor(source_.table)).isEmpty();
        withConsent_ = !Db::findTable(source_.db, StoredConsent::tableFor(source_.table)).isEmpty();
        withCorrections_ = !Db::findTable(source_.db, StoredCorrections::tableFor(source_.table)).isEmpty();
        if (withAnswers_ || withConsent_ || withCorrections_) idColumn_ = i;
        continue;
      }
      columns_ << i;
      names_ << row.fieldName(i);
      names << Db::quoteIdent(row.fieldName(i));
      marks << QStringLiteral("?");
    }
    insert_ = QSqlQuery(target_.db);
    const QString table = Db::quoteIdent(target_.table);
    QString sql = names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                                  : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                        .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    returning_ = idColumn_ >= 0 && Db::isServer(target_.db) &&
                 Db::columnNames(target_.db, target_.table).contains(QStringLiteral("ID"));
    if (returning_) sql += QStringLiteral(" RETURNING \"ID\"");
    if (!insert_.prepare(sql)) {
      *error = Db::describe(insert_.lastError());
      return false;
    }
    prepared_ = true;
    return true;
  }

  Side source_, target_;
  int idColumn_ = -1;  // the source's ID column, when the source keeps answers, agreements or corrections
  bool withAnswers_ = false, withConsent_ = false, withCorrections_ = false;
  bool returning_ = false;
  std::optional<QHash<qint64, QByteArray>> ahead_;
  std::optional<QHash<qint64, Consent::Agreement>> consentAhead_;
  std::optional<QHash<qint64, QList<StoredCorrections::Entry>>> correctionsAhead_;
  QSqlQuery insert_;
  QList<int> columns_;
  QStringList names_;  // of those columns
  bool prepared_ = false;
};

}  // namespace

QStringList listedTables(const QSqlDatabase& db) {
  QStringList out;
  const bool live = db.connectionName() == Db::open(DataFolder::recordsDb(), Db::Kind::Ours).connectionName();
  for (const QString& name : Db::tableNames(db))
    // The audit trail is never a transfer's source or target: its rows are neither copied into it
    // (they would be forged) nor out of it here (the audit window exports it). Of the store in use,
    // the accounts, the answers, the sittings and the rest of the program's own are not offered either.
    if (!name.startsWith(QLatin1String("MSys"), Qt::CaseSensitive) &&
        name.compare(Schema::kAuditTable, Qt::CaseInsensitive) != 0 && !(live && Schema::isProgramTable(name)))
      out << name;
  return out;
}

QString columnKind(const QString& declared) {
  QString k = declared;
  const int paren = k.indexOf(QLatin1Char('('));
  if (paren >= 0) k.truncate(paren);
  return k.simplified().toUpper();
}

namespace {
// A server column's type in the words the files declare it with, so that the kinds of both compare:
// varchar(50) is "VARCHAR(50)", double precision "DOUBLE".
QString filesDeclared(const QString& server) {
  static const QList<std::pair<QString, QString>> words{
      {QStringLiteral("character varying"), QStringLiteral("VARCHAR")},
      {QStringLiteral("character"), QStringLiteral("CHAR")},
      {QStringLiteral("double precision"), QStringLiteral("DOUBLE")},
      {QStringLiteral("timestamp without time zone"), QStringLiteral("TIMESTAMP")},
  };
  for (const auto& [from, to] : words)
    if (server.startsWith(from)) return to + server.mid(from.size());
  return server.toUpper();
}

// The server table's one-column integer primary key, by name; "" when it has none.
QString serverKey(const QSqlDatabase& db, const QString& table) {
  QSqlQuery q(db);
  q.prepare(QStringLiteral(
      "SELECT a.attname, format_type(a.atttypid, a.atttypmod) FROM pg_index i JOIN pg_class c ON c.oid = i.indrelid "
      "JOIN pg_namespace n ON n.oid = c.relnamespace JOIN pg_attribute a ON a.attrelid = c.oid "
      "AND a.attnum = ANY (i.indkey) WHERE n.nspname = current_schema() AND c.relname = ? AND i.indisprimary"));
  q.addBindValue(table);
  if (!q.exec()) return {};
  QStringList names, kinds;
  while (q.next()) names << q.value(0).toString(), kinds << q.value(1).toString();
  if (names.size() != 1 ||
      !QStringList{QStringLiteral("smallint"), QStringLiteral("integer"), QStringLiteral("bigint")}.contains(
          kinds.first()))
    return {};
  return names.first();
}
}  // namespace

QList<ColumnDef> columnDefs(const QSqlDatabase& db, const QString& table) {
  QList<ColumnDef> out;
  QSqlQuery q(db);
  if (Db::isServer(db)) {
    q.prepare(QStringLiteral(
        "SELECT a.attname, format_type(a.atttypid, a.atttypmod) FROM pg_attribute a JOIN pg_class c ON c.oid = "
        "a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = current_schema() AND "
        "c.relname = ? AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum"));
    q.addBindValue(table);
    if (!q.exec()) return out;
    while (q.next()) {
      const QString declared = filesDeclared(q.value(1).toString());
      out.append({q.value(0).toString(), declared, columnKind(declared)});
    }
    return out;
  }
  if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(Db::quoteIdent(table)))) return out;
  while (q.next()) {
    const QString declared = q.value(2).toString();
    out.append({q.value(1).toString(), declared, columnKind(declared)});
  }
  if (q.lastError().isValid()) return {};
  return out;
}

bool CopyStructure(QSqlDatabase& db, const QString& tableName, QString* error) {
  if (tableName.isEmpty()) {
    if (error) *error = QStringLiteral("表名为空。");
    return false;
  }
  // Characters the engine would not keep as given: a NUL ends the statement's text, and a lone
  // surrogate, U+FFFE or U+FFFF is stored as U+FFFD, so the table would not be found under its name.
  for (qsizetype i = 0; i < tableName.size(); ++i) {
    const QChar c = tableName[i];
    if (c.isHighSurrogate() && i + 1 < tableName.size() && tableName[i + 1].isLowSurrogate()) {
      ++i;
      continue;
    }
    if (c.isSurrogate() || c.category() == QChar::Other_Control || c.unicode() >= 0xFFFE) {
      if (error)
        *error = QStringLiteral("表名中有不能用于表名的字符（第 %1 个字符，U+%2）。")
                     .arg(i + 1)
                     .arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0')));
      return false;
    }
  }
  const bool server = Db::isServer(db);
  // The server cuts a longer name short and would then not find the table under it.
  if (server && tableName.toUtf8().size() > 63) {
    if (error) *error = QStringLiteral("表名太长：数据库服务器上的表名最多 63 个字节。");
    return false;
  }
  QSqlQuery q(db);
  if (!q.exec(server ? ServerSchema::userTableSql(tableName) : Schema::userTableSql(tableName))) {
    if (error) *error = Db::describe(q.lastError());
    return false;
  }
  return true;
}

Structure StructureMatches(const QSqlDatabase& patternDb, const QString& patternTable, const QSqlDatabase& db,
                           const QString& table) {
  if (table.isEmpty() || !Db::tableNames(db).contains(table)) return Structure::Unreadable;
  QSqlQuery probe(db);
  if (!probe.exec(QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(Db::quoteIdent(table)))) return Structure::Unreadable;
  const QList<ColumnDef> chosen = columnDefs(db, table);
  const QList<ColumnDef> pattern = columnDefs(patternDb, Db::findTable(patternDb, patternTable));
  if (chosen.isEmpty() || pattern.isEmpty()) return Structure::Unreadable;
  for (const ColumnDef& p : pattern) {
    const bool found = std::any_of(chosen.begin(), chosen.end(),
                                   [&](const ColumnDef& c) { return c.name == p.name && c.kind == p.kind; });
    if (!found) return Structure::Differs;
  }
  return Structure::Matches;
}

QString sideLabel(const Side& side) {
  // A server is shown as user@host:port/database: a URL may carry a password.
  if (Server::isUrl(side.path))
    if (const auto a = Server::parse(side.path))
      return QStringLiteral("数据库服务器 ") + a->display() + QLatin1Char('|') + side.table;
  return side.path + QLatin1Char('|') + side.table;
}

bool isLiveRecords(const Side& side) {
  return side.db.isValid() && side.table.compare(QLatin1String("user"), Qt::CaseInsensitive) == 0 &&
         side.db.connectionName() == Db::open(DataFolder::recordsDb(), Db::Kind::Ours).connectionName();
}

QList<qint64> recordIds(const Side& side, const QList<qint64>& rowids, QString* error) {
  QList<qint64> out;
  const QString r = rowidName(side.db, side.table);
  QSqlQuery q(side.db);
  if (r.isEmpty() ||
      !q.prepare(QStringLiteral("SELECT \"ID\" FROM %1 WHERE %2 = ?").arg(Db::quoteIdent(side.table), r))) {
    if (error) *error = r.isEmpty() ? unaddressable(side.table) : Db::describe(q.lastError());
    return {};
  }
  for (qint64 rowid : rowids) {
    q.bindValue(0, rowid);
    if (!q.exec()) {
      if (error) *error = Db::describe(q.lastError());
      return {};
    }
    if (q.next()) out << q.value(0).toLongLong();
  }
  return out;
}

namespace {
bool openRecordsSide(Side* side, QString* error) {
  side->db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours, error);
  if (!side->db.isValid()) return false;
  side->path = DataFolder::onServer() ? DataFolder::recordsDb() : QDir::toNativeSeparators(DataFolder::recordsDb());
  side->table = Db::findTable(side->db, QStringLiteral("user"));
  if (side->table.isEmpty()) {
    if (error) *error = QStringLiteral("记录数据库中找不到数据表 user。");
    return false;
  }
  return true;
}

bool openOtherSide(const TransferStateRecord& state, Side* side, QString* error) {
  side->path = state.other_db_path;
  side->db = openOther(state.other_db_path, error);
  if (!side->db.isValid()) return false;
  side->table = state.other_table;
  if (side->table.isEmpty() || !Db::tableNames(side->db).contains(side->table)) {
    if (error) *error = QStringLiteral("%1中找不到数据表 %2。").arg(Db::storeName(side->db), state.other_table);
    return false;
  }
  return true;
}
}  // namespace

bool OpenForExport(const TransferStateRecord& state, Side* source, Side* target, QString* error) {
  if (!openRecordsSide(source, error)) return false;
  if (state.file_mode == QLatin1String("create")) {
    target->path = state.other_db_path;
    target->table = QStringLiteral("User");
    QString why;
    target->db = openOther(state.other_db_path, &why, false);
    if (!target->db.isValid() || !CopyStructure(target->db, target->table, &why)) {
      if (error) *error = QStringLiteral("无法建立数据库文件 %1：%2").arg(state.other_db_path, why);
      return false;
    }
    return true;
  }
  return openOtherSide(state, target, error);
}

bool OpenForImport(const TransferStateRecord& state, Side* source, Side* target, QString* error) {
  if (!openRecordsSide(target, error)) return false;
  if (state.file_mode != QLatin1String("open")) {
    if (error) *error = QStringLiteral("导入数据需要打开一个已有的数据库文件。");
    return false;
  }
  return openOtherSide(state, source, error);
}

QString rowidName(const QSqlDatabase& db, const QString& table) {
  struct Column {
    QString name, kind;
    int pk = 0;
  };
  // On the server: the table's integer primary key (a table made here has "ID"), else the position
  // column of our own tables; a row's physical place changes whenever it is written, so it is none.
  if (Db::isServer(db)) {
    const QString key = serverKey(db, table);
    if (!key.isEmpty()) return Db::quoteIdent(key);
    return Db::columnNames(db, table).contains(Db::kPositionColumn) ? Db::quoteIdent(Db::kPositionColumn) : QString();
  }
  QList<Column> columns;
  QSqlQuery q(db);
  if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(Db::quoteIdent(table)))) return {};
  while (q.next()) columns.append({q.value(1).toString(), columnKind(q.value(2).toString()), q.value(5).toInt()});
  if (columns.isEmpty()) return {};
  // The engine's own names for the row number, unless a column has taken the name; a table made
  // WITHOUT ROWID has no row number under any of them.
  for (const char* n : {"rowid", "_rowid_", "oid"}) {
    const QLatin1String name(n);
    if (std::any_of(columns.begin(), columns.end(),
                    [&](const Column& c) { return c.name.compare(name, Qt::CaseInsensitive) == 0; }))
      continue;
    QSqlQuery probe(db);
    return probe.exec(QStringLiteral("SELECT %1 FROM %2 LIMIT 0").arg(name, Db::quoteIdent(table))) ? QString(name)
                                                                                                    : QString();
  }
  // All three are columns: the row number is still reachable through a lone INTEGER PRIMARY KEY, which
  // is that number under its own name (a key kept in an index of its own is not).
  QList<Column> key;
  for (const Column& c : columns)
    if (c.pk > 0) key << c;
  if (key.size() != 1 || key.first().kind != QLatin1String("INTEGER")) return {};
  q.exec(QStringLiteral("PRAGMA index_list(%1)").arg(Db::quoteIdent(table)));
  while (q.next())
    if (q.value(3).toString() == QLatin1String("pk")) return {};
  QSqlQuery sql(db);
  sql.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"));
  sql.addBindValue(table);
  if (!sql.exec() || !sql.next()) return {};
  static const QRegularExpression withoutRowid(QStringLiteral("\\bWITHOUT\\s+ROWID\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
  if (withoutRowid.match(sql.value(0).toString()).hasMatch()) return {};
  return Db::quoteIdent(key.first().name);
}

QString unaddressable(const QString& table) {
  return QStringLiteral("数据表 %1 的各行无法逐一区分（没有可用的行号，也没有唯一的整数主键），不能在此处理。")
      .arg(table);
}

QList<qint64> rowids(const Side& side, QString* error) {
  QList<qint64> out;
  QSqlQuery q(side.db);
  q.setForwardOnly(true);
  const QString r = rowidName(side.db, side.table);
  if (r.isEmpty()) {
    if (error) *error = unaddressable(side.table);
    return out;
  }
  if (!q.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY %1").arg(r, Db::quoteIdent(side.table)))) {
    if (error) *error = Db::describe(q.lastError());
    return out;
  }
  while (q.next()) out << q.value(0).toLongLong();
  if (q.lastError().isValid()) {
    if (error) *error = q.lastError().text();
    return {};
  }
  return out;
}

int rowCount(const Side& side) {
  QSqlQuery q(side.db);
  if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(Db::quoteIdent(side.table))) || !q.next()) return 0;
  return q.value(0).toInt();
}

namespace {
// From a server, rows are read a page at a time, with their answers: a round trip per row would make a
// large copy slow. The rows come in the order of ids, whatever the order of their keys.
Outcome copyServerRows(const Side& source, const Side& target, const QList<qint64>& ids, const QString& key) {
  constexpr qsizetype kPage = 500;
  const QString table = Db::quoteIdent(source.table);
  const QString answers = Db::findTable(source.db, StoredAnswers::tableFor(source.table));
  const bool withAnswers =
      !answers.isEmpty() && Db::columnNames(source.db, source.table).contains(QStringLiteral("ID"));
  const bool withConsent = !Db::findTable(source.db, StoredConsent::tableFor(source.table)).isEmpty() &&
                           Db::columnNames(source.db, source.table).contains(QStringLiteral("ID"));
  const bool withCorrections = !Db::findTable(source.db, StoredCorrections::tableFor(source.table)).isEmpty() &&
                               Db::columnNames(source.db, source.table).contains(QStringLiteral("ID"));
  RowCopier copier(source, target);
  QHash<qint64, QSqlRecord> page;
  qsizetype next = 0, pageEnd = 0;
  auto readPage = [&](QString* error) {
    page.clear();
    pageEnd = std::min(ids.size(), next + kPage);
    QStringList marks;
    for (qsizetype i = next; i < pageEnd; ++i) marks << QStringLiteral("?");
    QSqlQuery q(source.db);
    q.prepare(QStringLiteral("SELECT %1 AS \"mmpi_key\", * FROM %2 WHERE %1 IN (%3)")
                  .arg(key, table, marks.join(QLatin1Char(','))));
    for (qsizetype i = next; i < pageEnd; ++i) q.addBindValue(ids[i]);
    if (!q.exec()) {
      *error = Db::describe(q.lastError());
      return false;
    }
    while (q.next()) {
      QSqlRecord row = q.record();
      const qint64 k = row.value(0).toLongLong();
      row.remove(0);
      page.insert(k, row);
    }
    if (!withAnswers) return true;
    QHash<qint64, QByteArray> ahead;
    QSqlQuery a(source.db);
    a.prepare(
        QStringLiteral("SELECT a.\"ID\", a.\"answers\" FROM %1 a JOIN %2 s ON s.\"ID\" = a.\"ID\" WHERE s.%3 IN (%4)")
            .arg(Db::quoteIdent(answers), table, key, marks.join(QLatin1Char(','))));
    for (qsizetype i = next; i < pageEnd; ++i) a.addBindValue(ids[i]);
    if (!a.exec()) {
      *error = Db::describe(a.lastError());
      return false;
    }
    while (a.next()) {
      const QByteArray cells = a.value(1).toString().toLatin1();
      if (StoredAnswers::wellFormed(cells)) ahead.insert(a.value(0).toLongLong(), cells);
    }
    copier.setAnswersAhead(std::move(ahead));
    return true;
  };
  auto readConsentAhead = [&](QString* error) {
    QHash<qint64, Consent::Agreement> agreements;
    if (!StoredConsent::loadFor(source.db, source.table, key, ids.mid(next, pageEnd - next), &agreements, error))
      return false;
    copier.setConsentAhead(std::move(agreements));
    return true;
  };
  auto readCorrectionsAhead = [&](QString* error) {
    QHash<qint64, QList<StoredCorrections::Entry>> corrections;
    if (!StoredCorrections::loadFor(source.db, source.table, key, ids.mid(next, pageEnd - next), &corrections, error))
      return false;
    copier.setCorrectionsAhead(std::move(corrections));
    return true;
  };
  return runInSavepoints(target.db, [&](QString* error, QString* reason) {
    if (next >= ids.size()) return 0;
    if (next >= pageEnd && (!readPage(error) || (withConsent && !readConsentAhead(error)) ||
                            (withCorrections && !readCorrectionsAhead(error))))
      return -1;
    const auto row = page.constFind(ids[next++]);
    if (row == page.constEnd()) {
      *error = QStringLiteral("源数据表中已没有这条记录。");
      return -1;
    }
    return copier.write(*row, error, reason) ? 1 : -1;
  });
}
}  // namespace

Outcome CopyRows(const Side& source, const Side& target, const QList<qint64>& ids) {
  if (ids.isEmpty()) return {};
  if (Db::isServer(source.db)) {
    const QString r = rowidName(source.db, source.table);
    if (r.isEmpty()) return {false, 0, unaddressable(source.table), unaddressable(source.table)};
    return copyServerRows(source, target, ids, r);
  }
  QSqlQuery read(source.db);
  read.setForwardOnly(true);
  const QString r = rowidName(source.db, source.table);
  if (r.isEmpty()) return {false, 0, unaddressable(source.table), unaddressable(source.table)};
  if (!read.prepare(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(Db::quoteIdent(source.table), r)))
    return {false, 0, Db::describe(read.lastError()), {}};
  RowCopier copier(source, target);
  int next = 0;
  return runInSavepoints(target.db, [&](QString* error, QString* reason) {
    if (next >= ids.size()) return 0;
    read.bindValue(0, ids[next++]);
    if (!read.exec()) {
      *error = Db::describe(read.lastError());
      return -1;
    }
    if (!read.next()) {
      *error = QStringLiteral("源数据表中已没有这条记录。");
      return -1;
    }
    // The row is read whole first: the answers are then read on the same connection.
    const QSqlRecord row = read.record();
    read.finish();
    return copier.write(row, error, reason) ? 1 : -1;
  });
}

Outcome CopyAllRows(const Side& source, const Side& target) {
  const QString r = rowidName(source.db, source.table);
  if (r.isEmpty()) return {false, 0, unaddressable(source.table), unaddressable(source.table)};
  // Rows appended to the very table being read must not be read again: take the rowids first. A
  // server gives one result at a time on a connection: its rows are read a page at a time, by key.
  if (sameConnection(source, target) || Db::isServer(source.db)) {
    QString error;
    const QList<qint64> ids = rowids(source, &error);
    if (!error.isEmpty()) return {false, 0, error, {}};
    return CopyRows(source, target, ids);
  }
  QSqlQuery read(source.db);
  read.setForwardOnly(true);
  if (!read.exec(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(Db::quoteIdent(source.table), r)))
    return {false, 0, Db::describe(read.lastError()), {}};
  RowCopier copier(source, target);
  return runInSavepoints(target.db, [&](QString* error, QString* reason) {
    if (!read.next()) {
      if (read.lastError().isValid()) {
        *error = Db::describe(read.lastError());
        return -1;
      }
      return 0;
    }
    return copier.write(read.record(), error, reason) ? 1 : -1;
  });
}

Outcome DeleteRows(const Side& target, const QList<qint64>& ids) {
  if (ids.isEmpty()) return {};
  const QString r = rowidName(target.db, target.table);
  if (r.isEmpty()) return {false, 0, unaddressable(target.table), unaddressable(target.table)};
  QSqlQuery del(target.db);
  if (!del.prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(Db::quoteIdent(target.table), r)))
    return {false, 0, Db::describe(del.lastError()), {}};
  // A deleted record's answers, agreement and corrections go with it: a row left behind would be taken
  // for the one of a later row given the same ID.
  const bool withId = Db::columnNames(target.db, target.table).contains(QStringLiteral("ID"));
  std::vector<QSqlQuery> dependents;
  dependents.reserve(3);
  for (const QString& table : {StoredAnswers::tableFor(target.table), StoredConsent::tableFor(target.table),
                               StoredCorrections::tableFor(target.table)}) {
    const QString found = Db::findTable(target.db, table);
    if (found.isEmpty() || !withId) continue;
    QSqlQuery& dependent = dependents.emplace_back(target.db);
    if (!dependent.prepare(QStringLiteral("DELETE FROM %1 WHERE \"ID\" IN (SELECT \"ID\" FROM %2 WHERE %3 = ?)")
                               .arg(Db::quoteIdent(found), Db::quoteIdent(target.table), r)))
      return {false, 0, Db::describe(dependent.lastError()), {}};
  }
  int next = 0;
  return runInSavepoints(target.db, [&](QString* error, QString*) {
    if (next >= ids.size()) return 0;
    const qint64 id = ids[next++];
    for (QSqlQuery& dependent : dependents) {
      dependent.bindValue(0, id);
      if (!dependent.exec()) {
        *error = Db::describe(dependent.lastError());
        return -1;
      }
    }
    del.bindValue(0, id);
    if (!del.exec()) {
      *error = Db::describe(del.lastError());
      return -1;
    }
    return 1;
  });
}

Outcome DeleteAllRows(const Side& target) {
  QString error;
  const QList<qint64> ids = rowids(target, &error);
  if (!error.isEmpty()) return {false, 0, error, {}};
  return DeleteRows(target, ids);
}

QString ownFileRefusal(const QString& path) {
  if (path.isEmpty() || Server::isUrl(path) || DataFolder::onServer()) return {};
  const QFileInfo chosen(path);
  for (const auto& [live, what] : {std::pair{DataFolder::recordsDb(), QStringLiteral("记录数据库")},
                                   std::pair{DataFolder::keyDb(), QStringLiteral("计分键数据库")}}) {
    for (const QString& suffix :
         {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
      const QString own = live + suffix;
      // A file that is there is compared by identity; a name not there yet by its folder and name.
      const bool same = chosen.exists() ? Db::sameFile(path, own)
                                        : chosen.fileName() == QFileInfo(own).fileName() &&
                                              Db::sameFile(chosen.absolutePath(), QFileInfo(own).absolutePath());
      if (!same) continue;
      return QStringLiteral(
                 "所选的文件是本程序正在使用的%1%2（%3），不能作为导出或导入的另一方。请选择另一个数据库文件。")
          .arg(what, suffix.isEmpty() ? QString() : QStringLiteral("的日志文件"), QDir::toNativeSeparators(own));
    }
  }
  return {};
}

QSqlDatabase openOther(const QString& path, QString* error, bool mustExist) {
  const QString refused = ownFileRefusal(path);
  if (!refused.isEmpty()) {
    if (error) *error = refused;
    return {};
  }
  const bool opened = Db::isOpen(path);
  QSqlDatabase db = Db::open(path, Db::Kind::Foreign, error, mustExist);
  if (db.isValid() && !opened) openedHere().insert(path);
  return db;
}

void releaseFile(const QString& path) {
  if (!openedHere().remove(path)) return;
  Db::close(path);
}

}  // namespace Transfer
