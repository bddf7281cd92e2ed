// The rows of a selection through sqlite3's statements, or on the server through COPY (or a cursor
// when the selection has values of its own). On the server a large selection is read in ranges of
// serial numbers by several connections at once, all in one snapshot of the data, and handed over
// in order: the server's work per value, not the transfer, bounds a single reader there.
#include "core/store/RowReader.h"

#include "core/store/Database.h"

#include <libpq-fe.h>
#include <sqlite3.h>
#include <QByteArray>
#include <QDate>
#include <QVariant>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Rows {

// Each value is taken once from the statement (sqlite3_column_* would lock the connection per call).
bool Row::isNull(int c) const {
  if (statement_) return sqlite3_value_type(sqlite3_column_value(statement_, c)) == SQLITE_NULL;
  return cells_[c].data == nullptr;
}

namespace {
QString fileText(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
      return QString(QLatin1String(""));
    case SQLITE_INTEGER:
      return QString::number(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
      return QVariant(sqlite3_value_double(v)).toString();
    case SQLITE_BLOB: {
      const void* blob = sqlite3_value_blob(v);
      return QString::fromUtf8(static_cast<const char*>(blob), sqlite3_value_bytes(v));
    }
    default: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
      return QString::fromUtf8(text, sqlite3_value_bytes(v));
    }
  }
}
}  // namespace

std::optional<double> Row::number(int c) const {
  bool ok = false;
  double d = 0;
  if (statement_) {
    sqlite3_value* v = sqlite3_column_value(statement_, c);
    switch (sqlite3_value_type(v)) {
      case SQLITE_INTEGER:
        return double(sqlite3_value_int64(v));
      case SQLITE_FLOAT:
        return sqlite3_value_double(v);
      case SQLITE_NULL:
        return std::nullopt;
      case SQLITE_BLOB: {
        const void* blob = sqlite3_value_blob(v);
        d = QByteArray(static_cast<const char*>(blob), sqlite3_value_bytes(v)).toDouble(&ok);
        break;
      }
      default:
        d = fileText(v).toDouble(&ok);
    }
    return ok ? std::optional<double>(d) : std::nullopt;
  }
  const Cell& cell = cells_[c];
  if (!cell.data) return std::nullopt;
  // A whole number the quick way (a negative zero is left to the reading of fractions, which keeps
  // its sign).
  const char* end = cell.data + cell.size;
  long long whole = 0;
  const auto w = std::from_chars(cell.data, end, whole);
  if (w.ec == std::errc() && w.ptr == end && (whole != 0 || cell.data[0] != '-')) return double(whole);
  // The server writes a number of a number column in the shortest form that reads back exactly.
  const auto r = std::from_chars(cell.data, end, d);
  if (r.ec == std::errc() && r.ptr == end) return d;
  d = text(c).toDouble(&ok);
  return ok ? std::optional<double>(d) : std::nullopt;
}

QString Row::text(int c) const {
  if (statement_) return fileText(sqlite3_column_value(statement_, c));
  const Cell& cell = cells_[c];
  if (!cell.data) return QString(QLatin1String(""));
  return QString::fromUtf8(cell.data, cell.size);
}

Row Row::ofStatement(sqlite3_stmt* statement, int columns) {
  Row r;
  r.statement_ = statement;
  r.columns_ = columns;
  return r;
}

Row Row::ofCells(const Cell* cells, int columns) {
  Row r;
  r.cells_ = cells;
  r.columns_ = columns;
  return r;
}

namespace {
constexpr int kFetch = 10000;             // rows a FETCH brings
constexpr qint64 kRowsPerPart = 200'000;  // serial numbers a connection of its own is worth
constexpr int kMostParts = 4;

QString readFailure(const QSqlDatabase& db, const QString& why) {
  return QStringLiteral("读取记录失败：") + Db::failureText(db, why.trimmed());
}

// A bound value as the text the server reads it from; no value for a null.
std::optional<QByteArray> paramText(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return std::nullopt;
  switch (v.typeId()) {
    case QMetaType::QDate:
      return v.toDate().toString(Qt::ISODate).toUtf8();
    case QMetaType::Double:
      return QByteArray::number(v.toDouble(), 'g', 17);
    case QMetaType::Bool:
      return QByteArray(v.toBool() ? "true" : "false");
    default:
      return v.toString().toUtf8();
  }
}

// "?" marks as $1, $2, … (none inside quoted text or names).
QString numbered(const QString& sql, int* count) {
  QString out;
  out.reserve(sql.size() + 16);
  QChar quote;
  int n = 0;
  for (const QChar ch : sql) {
    if (!quote.isNull()) {
      if (ch == quote) quote = QChar();
      out += ch;
    } else if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
      quote = ch;
      out += ch;
    } else if (ch == QLatin1Char('?')) {
      out += QLatin1Char('$') + QString::number(++n);
    } else {
      out += ch;
    }
  }
  *count = n;
  return out;
}

// ---- the files ----

bool bindAll(sqlite3_stmt* statement, const QVariantList& binds) {
  for (int i = 0; i < binds.size(); ++i) {
    const QVariant& v = binds[i];
    int rc;
    if (!v.isValid() || v.isNull()) {
      rc = sqlite3_bind_null(statement, i + 1);
    } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::UInt ||
               v.typeId() == QMetaType::Bool) {
      rc = sqlite3_bind_int64(statement, i + 1, v.toLongLong());
    } else if (v.typeId() == QMetaType::Double) {
      rc = sqlite3_bind_double(statement, i + 1, v.toDouble());
    } else {
      const QByteArray t =
          v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate).toUtf8() : v.toString().toUtf8();
      rc = sqlite3_bind_text(statement, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) return false;
  }
  return true;
}

bool readFile(const QSqlDatabase& db, const QString& sql, const QVariantList& binds,
              const std::function<void(const Row&)>& each, int columns, QString* error) {
  sqlite3* engine = Db::fileHandle(db);
  auto fail = [&](const QString& why) {
    if (error) *error = readFailure(db, why);
    return false;
  };
  if (!engine) return fail(QStringLiteral("no SQLite connection"));
  const QByteArray text = sql.toUtf8();
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(engine, text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK)
    return fail(QString::fromUtf8(sqlite3_errmsg(engine)));
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owned(statement, sqlite3_finalize);
  if (!bindAll(statement, binds)) return fail(QString::fromUtf8(sqlite3_errmsg(engine)));
  int rc;
  const Row row = Row::ofStatement(statement, columns);
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) each(row);
  if (rc != SQLITE_DONE) return fail(QString::fromUtf8(sqlite3_errmsg(engine)));
  return true;
}

// ---- the server ----

struct Result {
  PGresult* res;
  explicit Result(PGresult* r) : res(r) {}
  ~Result() { PQclear(res); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  bool is(ExecStatusType status) const { return PQresultStatus(res) == status; }
  std::string error() const { return PQresultErrorMessage(res); }
};

bool command(PGconn* conn, const char* sql, std::string* why) {
  const Result r(PQexec(conn, sql));
  if (r.is(PGRES_COMMAND_OK) || r.is(PGRES_TUPLES_OK)) return true;
  *why = r.error();
  return false;
}

// The statement's values as the server takes them: texts, or null pointers for nulls.
struct Params {
  std::vector<QByteArray> texts;
  std::vector<const char*> values;
  void add(const std::optional<QByteArray>& t) {
    texts.push_back(t.value_or(QByteArray()));
    values.push_back(nullptr);
    if (t) values.back() = texts.back().constData();
  }
  void fix() {  // the texts no longer move
    for (size_t i = 0; i < texts.size(); ++i)
      if (values[i]) values[i] = texts[i].constData();
  }
};

// A row as cells, handed to whoever takes it; the cells are valid during the call only.
using Take = std::function<void(const Row::Cell*)>;

// The statement of one range of serial numbers: the selected columns, the range, in order.
struct Query {
  QString head;   // SELECT … FROM …, without a condition
  int marks = 0;  // the selection's own values, $1 … $marks
  QString ranged(const QString& from, const QString& to) const {
    return head + QStringLiteral(" WHERE g.\"ID\" >= %1 AND g.\"ID\" < %2 ORDER BY g.\"ID\"").arg(from, to);
  }
};

// Through a cursor, for a selection with values of its own (COPY takes none); each FETCH's rows
// handed to take. On a connection in a transaction; false with the server's words.
bool fetchRange(PGconn* conn, const Query& query, Params params, qint64 from, qint64 to, int columns, const Take& take,
                std::string* why) {
  params.add(QByteArray::number(from));
  params.add(QByteArray::number(to));
  params.fix();
  const QString sql = query.ranged(QStringLiteral("$%1::bigint").arg(query.marks + 1),
                                   QStringLiteral("$%1::bigint").arg(query.marks + 2));
  const QByteArray declare = (QStringLiteral("DECLARE mmpi_rows NO SCROLL CURSOR FOR ") + sql).toUtf8();
  {
    const Result r(PQexecParams(conn, declare.constData(), int(params.values.size()), nullptr, params.values.data(),
                                nullptr, nullptr, 0));
    if (!r.is(PGRES_COMMAND_OK)) {
      *why = r.error();
      return false;
    }
  }
  // The next FETCH is sent before this one's rows are taken, so that the server reads on while they are.
  const QByteArray fetch = QByteArrayLiteral("FETCH FORWARD ") + QByteArray::number(kFetch) + " FROM mmpi_rows";
  auto send = [&] {
    if (PQsendQuery(conn, fetch.constData()) == 1) return true;
    *why = PQerrorMessage(conn);
    return false;
  };
  // The result of the FETCH in flight (null when it failed, *why then says why).
  auto receive = [&]() -> PGresult* {
    PGresult* got = nullptr;
    while (PGresult* r = PQgetResult(conn)) {
      if (got) PQclear(got);
      got = r;
    }
    if (got && PQresultStatus(got) == PGRES_TUPLES_OK) return got;
    *why = got ? PQresultErrorMessage(got) : PQerrorMessage(conn);
    PQclear(got);
    return nullptr;
  };
  std::vector<Row::Cell> cells(static_cast<size_t>(columns));
  if (!send()) return false;
  for (;;) {
    PGresult* got = receive();
    if (!got) return false;
    const Result r(got);
    const int n = PQntuples(r.res);
    const bool more = n == kFetch;
    if (more && !send()) return false;
    for (int i = 0; i < n; ++i) {
      for (int c = 0; c < columns; ++c) {
        cells[size_t(c)].data = PQgetisnull(r.res, i, c) ? nullptr : PQgetvalue(r.res, i, c);
        cells[size_t(c)].size = PQgetlength(r.res, i, c);
      }
      take(cells.data());
    }
    if (!more) break;
  }
  return command(conn, "CLOSE mmpi_rows", why);
}

// One field of the server's text copy format in place: \N for a null, backslash escapes undone into
// scratch when there are any.
Row::Cell copyField(std::string_view field, std::string& scratch) {
  if (field == "\\N") return {};
  if (field.find('\\') == std::string_view::npos) return {field.data(), int(field.size())};
  scratch.clear();
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\' || i + 1 == field.size()) {
      scratch += field[i];
      continue;
    }
    const char e = field[++i];
    switch (e) {
      case 'b':
        scratch += '\b';
        break;
      case 'f':
        scratch += '\f';
        break;
      case 'n':
        scratch += '\n';
        break;
      case 'r':
        scratch += '\r';
        break;
      case 't':
        scratch += '\t';
        break;
      case 'v':
        scratch += '\v';
        break;
      case 'x': {
        int v = 0, digits = 0;
        while (digits < 2 && i + 1 < field.size() && std::isxdigit(static_cast<unsigned char>(field[i + 1]))) {
          const char h = char(std::tolower(static_cast<unsigned char>(field[++i])));
          v = v * 16 + (h <= '9' ? h - '0' : h - 'a' + 10), ++digits;
        }
        scratch += digits ? char(v) : 'x';
        break;
      }
      default:
        if (e >= '0' && e <= '7') {
          int v = e - '0', digits = 1;
          while (digits < 3 && i + 1 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '7')
            v = v * 8 + (field[++i] - '0'), ++digits;
          scratch += char(v);
        } else {
          scratch += e;  // the backslash itself, and any other character taken as it is
        }
    }
  }
  return {scratch.data(), int(scratch.size())};
}

// Through COPY, which costs the server about half what a cursor does, for a selection without values
// of its own. The range's bounds are numbers this code computed, written into the statement because
// COPY takes no parameters.
bool copyRange(PGconn* conn, const Query& query, qint64 from, qint64 to, int columns, const Take& take,
               std::string* why) {
  const QByteArray sql = (QStringLiteral("COPY (") + query.ranged(QString::number(from), QString::number(to)) +
                          QStringLiteral(") TO STDOUT"))
                             .toUtf8();
  {
    const Result r(PQexec(conn, sql.constData()));
    if (!r.is(PGRES_COPY_OUT)) {
      *why = r.error();
      while (PGresult* rest = PQgetResult(conn)) PQclear(rest);
      return false;
    }
  }
  std::vector<Row::Cell> cells(static_cast<size_t>(columns));
  std::vector<std::string> scratch(static_cast<size_t>(columns));
  bool shaped = true;
  char* line = nullptr;
  int n;
  while ((n = PQgetCopyData(conn, &line, 0)) > 0) {
    std::string_view rest(line, size_t(n));
    if (!rest.empty() && rest.back() == '\n') rest.remove_suffix(1);
    int c = 0;
    for (; c < columns; ++c) {
      const size_t tab = rest.find('\t');
      if ((tab == std::string_view::npos) != (c == columns - 1)) break;
      cells[size_t(c)] = copyField(rest.substr(0, tab), scratch[size_t(c)]);
      rest = tab == std::string_view::npos ? std::string_view() : rest.substr(tab + 1);
    }
    if (c == columns)
      take(cells.data());
    else
      shaped = false;
    PQfreemem(line);
  }
  bool ok = n == -1;
  if (!ok) *why = PQerrorMessage(conn);
  while (PGresult* r = PQgetResult(conn)) {
    if (PQresultStatus(r) != PGRES_COMMAND_OK) {
      ok = false;
      *why = PQresultErrorMessage(r);
    }
    PQclear(r);
  }
  if (ok && !shaped) *why = "a row of the copy had not the columns asked for";
  return ok && shaped;
}

bool readRange(PGconn* conn, const Query& query, const Params& params, qint64 from, qint64 to, int columns,
               const Take& take, std::string* why) {
  return query.marks == 0 ? copyRange(conn, query, from, to, columns, take, why)
                          : fetchRange(conn, query, params, from, to, columns, take, why);
}

// The rows of a part read on another connection, kept compactly until their turn: per value a
// length (255 and four more bytes for a long one or a null, which is −1) and the bytes.
class Kept {
 public:
  void add(const Row::Cell* cells, int columns) {
    for (int c = 0; c < columns; ++c) {
      if (!cells[c].data) {
        putLength(-1);
        continue;
      }
      putLength(cells[c].size);
      bytes_.append(cells[c].data, size_t(cells[c].size));
    }
    ++rows_;
  }
  void replay(int columns, const std::function<void(const Row&)>& each) const {
    std::vector<Row::Cell> cells(static_cast<size_t>(columns));
    const Row row = Row::ofCells(cells.data(), columns);
    const char* at = bytes_.data();
    for (qint64 r = 0; r < rows_; ++r) {
      for (int c = 0; c < columns; ++c) {
        int len = static_cast<unsigned char>(*at++);
        if (len == 255) {
          std::memcpy(&len, at, sizeof len);
          at += sizeof len;
        }
        cells[size_t(c)].data = len < 0 ? nullptr : at;
        cells[size_t(c)].size = std::max(len, 0);
        if (len > 0) at += len;
      }
      each(row);
    }
  }

 private:
  void putLength(int len) {
    if (len >= 0 && len < 255) {
      bytes_.push_back(char(len));
      return;
    }
    bytes_.push_back(char(255));
    bytes_.append(reinterpret_cast<const char*>(&len), sizeof len);
  }
  std::string bytes_;
  qint64 rows_ = 0;
};

// A part on a connection of its own, opened with the settings of the shared one, in the snapshot
// the shared one exported.
struct Part {
  qint64 from = 0, to = 0;
  bool connected = false;  // false: the shared connection reads it itself
  bool ok = false;
  std::string why;
  Kept kept;
};

// Spread: the rows handed to it on this part's thread as they come (index: the part's place), not
// kept for their turn.
using Spread = std::function<void(int, const Row&)>;

void readPart(const std::vector<std::pair<std::string, std::string>>& settings, const std::string& snapshot,
              const Query& query, const Params& params, int columns, Part* part, const Spread* spread, int index) {
  std::vector<const char*> keys, values;
  for (const auto& [k, v] : settings) keys.push_back(k.c_str()), values.push_back(v.c_str());
  keys.push_back(nullptr), values.push_back(nullptr);
  PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 0);
  std::unique_ptr<PGconn, void (*)(PGconn*)> owned(conn, PQfinish);
  if (!conn || PQstatus(conn) != CONNECTION_OK || PQsetClientEncoding(conn, "UTF8") != 0) return;
  std::string why;
  if (!command(conn, "SET DateStyle TO ISO, YMD", &why) ||
      !command(conn, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", &why) ||
      !command(conn, "SET LOCAL cursor_tuple_fraction = 1", &why) ||
      !command(conn, ("SET TRANSACTION SNAPSHOT '" + snapshot + "'").c_str(), &why))
    return;
  part->connected = true;
  part->ok = readRange(
      conn, query, params, part->from, part->to, columns,
      [&](const Row::Cell* cells) {
        if (spread)
          (*spread)(index, Row::ofCells(cells, columns));
        else
          part->kept.add(cells, columns);
      },
      &part->why);
  if (part->ok) part->ok = command(conn, "COMMIT", &part->why);
}

bool readServer(const QSqlDatabase& db, const Query& query, const QVariantList& binds,
                const std::function<void(const Row&)>& each, int columns, const QString& table, int parts,
                QString* error, const Spread* spread = nullptr, int most = INT_MAX) {
  // The rows are read past Qt's driver: a session the server ended is opened again first.
  QSqlDatabase session = db;
  Db::revive(session);
  PGconn* conn = Db::serverHandle(db);
  auto fail = [&](const std::string& why) {
    if (error) *error = readFailure(db, QString::fromStdString(why));
    return false;
  };
  if (!conn || PQstatus(conn) != CONNECTION_OK) return fail("no server connection");
  Params params;
  for (const QVariant& v : binds) params.add(paramText(v));
  params.fix();
  const bool ownTransaction = PQtransactionStatus(conn) == PQTRANS_IDLE;
  std::string why;
  // A transaction of our own sees one snapshot, which the other connections share; inside the
  // caller's transaction the rows are read there alone (its own changes are seen by it only).
  // Every row is wanted: the cursor is planned as a whole query is, not for its first rows.
  if (ownTransaction && (!command(conn, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", &why) ||
                         !command(conn, "SET LOCAL cursor_tuple_fraction = 1", &why)))
    return fail(why);
  auto giveUp = [&](const std::string& reason) {
    if (ownTransaction) {
      std::string ignored;
      command(conn, "ROLLBACK", &ignored);
    }
    return fail(reason);
  };
  std::string snapshot;
  qint64 first = 0, last = -1;
  {
    const QByteArray bounds =
        (QStringLiteral("SELECT min(\"ID\"), max(\"ID\")%1 FROM %2")
             .arg(ownTransaction ? QStringLiteral(", pg_export_snapshot()") : QString(), Db::quoteIdent(table)))
            .toUtf8();
    const Result r(PQexec(conn, bounds.constData()));
    if (!r.is(PGRES_TUPLES_OK)) return giveUp(r.error());
    if (PQgetisnull(r.res, 0, 0)) {  // no records at all
      if (ownTransaction && !command(conn, "COMMIT", &why)) return fail(why);
      return true;
    }
    first = QByteArray(PQgetvalue(r.res, 0, 0)).toLongLong();
    last = QByteArray(PQgetvalue(r.res, 0, 1)).toLongLong();
    if (ownTransaction) snapshot = PQgetvalue(r.res, 0, 2);
  }
  // The snapshot's name is the server's own: digits, letters and dashes.
  const bool nameable = !snapshot.empty() && std::all_of(snapshot.begin(), snapshot.end(), [](char ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f') || ch == '-';
  });
  const qint64 span = last - first + 1;
  if (parts <= 0) parts = int(std::clamp<qint64>(span / kRowsPerPart, 1, kMostParts));
  if (!ownTransaction || !nameable) parts = 1;
  parts = std::min(parts, most);
  parts = int(std::min<qint64>(parts, span));

  std::vector<Part> split(static_cast<size_t>(parts));
  for (int p = 0; p < parts; ++p) {
    split[size_t(p)].from = first + span * p / parts;
    split[size_t(p)].to = first + span * (p + 1) / parts;  // up to, not including
  }
  std::vector<std::pair<std::string, std::string>> settings;
  if (parts > 1) {
    PQconninfoOption* options = PQconninfo(conn);
    for (PQconninfoOption* o = options; o && o->keyword; ++o)
      if (o->val && *o->val) settings.emplace_back(o->keyword, o->val);
    PQconninfoFree(options);
  }
  std::vector<std::thread> threads;
  for (int p = 1; p < parts; ++p)
    threads.emplace_back(readPart, std::cref(settings), std::cref(snapshot), std::cref(query), std::cref(params),
                         columns, &split[size_t(p)], spread, p);
  auto live = [&](const Part& part, int index, std::string* reason) {
    return readRange(
        conn, query, params, part.from, part.to, columns,
        [&](const Row::Cell* cells) {
          if (spread)
            (*spread)(index, Row::ofCells(cells, columns));
          else
            each(Row::ofCells(cells, columns));
        },
        reason);
  };
  bool ok = live(split[0], 0, &why);
  for (int p = 1; p < parts; ++p) {
    threads[size_t(p - 1)].join();
    Part& part = split[size_t(p)];
    if (!ok) continue;
    if (!part.connected) {
      ok = live(part, p, &why);  // no second connection to be had: read it here
    } else if (!part.ok) {
      ok = false;
      why = part.why;
    } else if (!spread) {
      part.kept.replay(columns, each);
    }
    part.kept = Kept();
  }
  if (!ok) return giveUp(why);
  if (ownTransaction && !command(conn, "COMMIT", &why)) return fail(why);
  return true;
}
}  // namespace

namespace {
// The statements of a reading: the columns of `user` (as g) and of the joined table (as j), checked
// against their tables' own lists and quoted.
struct Statement {
  QString list;  // g."ID", g."姓名", …, j."answers"
  QString join;  // LEFT JOIN … AS j ON j."ID" = g."ID", or nothing
  QString from;  // "user" AS g and the join
  int columns = 0;
};

bool statement(const QSqlDatabase& db, const QString& table, const QStringList& columns, const Options& options,
               Statement* out, QString* error) {
  auto checked = [&](const QString& owner, const QStringList& names, const QString& alias, QStringList* quoted) {
    const QStringList present = Db::columnNames(db, owner);
    for (const QString& c : names) {
      if (!present.contains(c, Qt::CaseInsensitive)) {
        if (error) *error = QStringLiteral("%1的数据表 %2 中缺少字段 %3。").arg(Db::storeName(db), owner, c);
        return false;
      }
      *quoted << alias + Db::quoteIdent(c);
    }
    return true;
  };
  QStringList quoted;
  if (!checked(table, columns, QStringLiteral("g."), &quoted)) return false;
  if (!options.joinedTable.isEmpty()) {
    if (!Db::tableNames(db).contains(options.joinedTable)) {
      if (error) *error = QStringLiteral("%1中缺少数据表 %2。").arg(Db::storeName(db), options.joinedTable);
      return false;
    }
    if (!checked(options.joinedTable, options.joinedColumns, QStringLiteral("j."), &quoted)) return false;
    out->join = QStringLiteral(" LEFT JOIN %1 AS j ON j.\"ID\" = g.\"ID\"").arg(Db::quoteIdent(options.joinedTable));
  }
  out->from = Db::quoteIdent(table) + QStringLiteral(" AS g") + out->join;
  out->list = quoted.join(QStringLiteral(", "));
  out->columns = int(quoted.size());
  return true;
}

// The file's statement of a selection: every record in stored order, or the selection's serial
// numbers first (from an index, as a rule), then the rows in serial-number order, which visits each
// page of the table once. Ranged: two more values, the first serial number and the one past the last.
QString fileSql(const Statement& st, const Selection& selection, bool ranged) {
  // The range goes inside the selection, so that a part looks up only its own serial numbers.
  QString sql = QStringLiteral("SELECT %1 FROM %2").arg(st.list, st.from);
  if (!selection.select.isEmpty())
    sql += QStringLiteral(" WHERE g.\"ID\" IN (SELECT \"ID\" FROM (%1)%2)")
               .arg(selection.select, ranged ? QStringLiteral(" WHERE \"ID\" >= ? AND \"ID\" < ?") : QString());
  else if (ranged)
    sql += QStringLiteral(" WHERE g.\"ID\" >= ? AND g.\"ID\" < ?");
  return sql + QStringLiteral(" ORDER BY g.\"ID\"");
}

// ---- the files in parts ----

constexpr qint64 kFileRowsPerPart = 20'000;  // serial numbers a thread and connection of their own are worth

// One step of a statement on the calling connection: its first column as a number.
std::optional<qint64> fileNumber(sqlite3* engine, const char* sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(engine, sql, -1, &st, nullptr) != SQLITE_OK) return std::nullopt;
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owned(st, sqlite3_finalize);
  if (sqlite3_step(st) != SQLITE_ROW || sqlite3_column_type(st, 0) == SQLITE_NULL) return std::nullopt;
  return sqlite3_column_int64(st, 0);
}

// The parts wait here, each with its first row stepped (which fixes what its statement sees), until
// the caller has seen that nobody wrote to the file meanwhile and says go, or says give up.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  int ready = 0;
  int word = 0;  // 1 go, −1 give up
  void arrive() {
    std::lock_guard lock(mutex);
    ++ready;
    changed.notify_all();
  }
  bool wait() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return word != 0; });
    return word > 0;
  }
  void say(int w) {
    std::lock_guard lock(mutex);
    word = w;
    changed.notify_all();
  }
};

struct FilePart {
  qint64 from = 0, to = 0;
  bool started = false;  // its connection opened and its first row stepped
  bool ok = false;
  std::string why;
};

void readFilePart(const std::string& path, const QByteArray& sql, const QVariantList& binds, int columns, int index,
                  FilePart* part, Gate* gate, const std::function<void(int, const Row&)>& each) {
  sqlite3* engine = nullptr;
  sqlite3_stmt* statement = nullptr;
  int rc = SQLITE_ERROR;
  if (sqlite3_open_v2(path.c_str(), &engine, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(engine, 5000);
    if (sqlite3_prepare_v2(engine, sql.constData(), int(sql.size()), &statement, nullptr) == SQLITE_OK &&
        bindAll(statement, binds) && sqlite3_bind_int64(statement, int(binds.size()) + 1, part->from) == SQLITE_OK &&
        sqlite3_bind_int64(statement, int(binds.size()) + 2, part->to) == SQLITE_OK) {
      rc = sqlite3_step(statement);
      part->started = rc == SQLITE_ROW || rc == SQLITE_DONE;
    }
  }
  gate->arrive();
  if (part->started && gate->wait()) {
    const Row row = Row::ofStatement(statement, columns);
    while (rc == SQLITE_ROW) {
      each(index, row);
      rc = sqlite3_step(statement);
    }
    part->ok = rc == SQLITE_DONE;
    if (!part->ok) part->why = sqlite3_errmsg(engine);
  }
  sqlite3_finalize(statement);
  sqlite3_close(engine);
}

// The parts of a file, or false with *tried false when they could not begin in one snapshot (the
// caller then reads the rows on its own connection).
bool readFileParts(const QSqlDatabase& db, const QString& table, const QString& sql, const QVariantList& binds,
                   int columns, int parts, const std::function<void(int, const Row&)>& each, bool* tried,
                   QString* error) {
  *tried = false;
  sqlite3* engine = Db::fileHandle(db);
  if (!engine || parts < 2 || sqlite3_get_autocommit(engine) == 0) return false;
  const char* file = sqlite3_db_filename(engine, "main");
  if (!file || !*file) return false;
  // Each bound on its own: the engine finds one from the end of the table's tree, but scans the
  // whole table for both in one query.
  const QString quoted = Db::quoteIdent(table);
  const std::optional<qint64> first =
      fileNumber(engine, QStringLiteral("SELECT min(\"ID\") FROM %1").arg(quoted).toUtf8().constData());
  const std::optional<qint64> last =
      fileNumber(engine, QStringLiteral("SELECT max(\"ID\") FROM %1").arg(quoted).toUtf8().constData());
  if (!first || !last) return false;
  const qint64 span = *last - *first + 1;
  parts = int(std::min<qint64>(parts, span / kFileRowsPerPart));
  if (parts < 2) return false;
  const std::string path(file);
  const QByteArray text = sql.toUtf8();
  // A few tries: each part fixes what it sees at its first row, and a write committed while they
  // begin could show some of them the file before it and others the file after it.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::optional<qint64> before = fileNumber(engine, "PRAGMA data_version");
    if (!before) return false;
    std::vector<FilePart> split(static_cast<size_t>(parts));
    for (int p = 0; p < parts; ++p) {
      split[size_t(p)].from = *first + span * p / parts;
      split[size_t(p)].to = p + 1 == parts ? *last + 1 : *first + span * (p + 1) / parts;
    }
    Gate gate;
    std::vector<std::thread> threads;
    for (int p = 0; p < parts; ++p)
      threads.emplace_back(readFilePart, std::cref(path), std::cref(text), std::cref(binds), columns, p,
                           &split[size_t(p)], &gate, std::cref(each));
    {
      std::unique_lock lock(gate.mutex);
      gate.changed.wait(lock, [&] { return gate.ready == parts; });
    }
    const bool started = std::all_of(split.begin(), split.end(), [](const FilePart& p) { return p.started; });
    const std::optional<qint64> after = fileNumber(engine, "PRAGMA data_version");
    const bool one = started && after && *after == *before;
    gate.say(one ? 1 : -1);
    for (std::thread& t : threads) t.join();
    if (!started) return false;
    if (!one) continue;
    *tried = true;
    for (const FilePart& p : split)
      if (!p.ok) {
        if (error) *error = readFailure(db, QString::fromStdString(p.why));
        return false;
      }
    return true;
  }
  return false;
}
}  // namespace

namespace {
// read(), or on the server with the rows of its parts spread over the threads that read them (at
// most `most` parts).
bool readAll(const QSqlDatabase& db, const QStringList& columns, const Selection& selection,
             const std::function<void(const Row&)>& each, QString* error, const Options& options,
             const Spread* spread = nullptr, int most = INT_MAX) {
  const QString table = Db::findTable(db, QStringLiteral("user"));
  if (table.isEmpty()) {
    if (error) *error = QStringLiteral("%1中缺少数据表 user。").arg(Db::storeName(db));
    return false;
  }
  Statement st;
  if (!statement(db, table, columns, options, &st, error)) return false;
  if (!Db::isServer(db)) return readFile(db, fileSql(st, selection, false), selection.binds, each, st.columns, error);
  int marks = 0;
  const QString inner = numbered(selection.select, &marks);
  if (marks != selection.binds.size()) {
    if (error)
      *error = readFailure(db, QStringLiteral("%1 values for %2 marks").arg(selection.binds.size()).arg(marks));
    return false;
  }
  Query query;
  query.marks = marks;
  query.head = selection.select.isEmpty() ? QStringLiteral("SELECT %1 FROM %2").arg(st.list, st.from)
                                          : QStringLiteral("SELECT %1 FROM (%2) AS g%3").arg(st.list, inner, st.join);
  return readServer(db, query, selection.binds, each, st.columns, table, options.parts, error, spread, most);
}
}  // namespace

bool read(const QSqlDatabase& db, const QStringList& columns, const Selection& selection,
          const std::function<void(const Row&)>& each, QString* error, Options options) {
  return readAll(db, columns, selection, each, error, options);
}

bool readParts(const QSqlDatabase& db, const QStringList& columns, const Selection& selection, int parts,
               const std::function<void(int part, const Row&)>& each, QString* error, Options options) {
  auto whole = [&] {
    return read(
        db, columns, selection, [&](const Row& row) { each(0, row); }, error, options);
  };
  if (parts < 2) return whole();
  // The server's reader reads its ranges on connections of their own: their rows go to each there.
  if (Db::isServer(db)) return readAll(db, columns, selection, {}, error, options, &each, parts);
  const QString table = Db::findTable(db, QStringLiteral("user"));
  Statement st;
  if (table.isEmpty() || !statement(db, table, columns, options, &st, error)) return whole();
  bool tried = false;
  const bool ok =
      readFileParts(db, table, fileSql(st, selection, true), selection.binds, st.columns, parts, each, &tried, error);
  return tried ? ok : whole();
}

}  // namespace Rows
