// Migration: the files' rows streamed to the server with COPY, then numbered and inserted there.
#include "core/store/Migrate.h"

#include "core/base/Settings.h"

#include "core/store/DataSet.h"
#include "core/store/Database.h"
#include "core/store/KFractions.h"
#include "core/store/Schema.h"
#include "core/store/ServerSchema.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <charconv>
#include <cmath>
#include <optional>

namespace Migrate {
namespace {
// How a column travels: it decides the text canonical() writes, the type of the temporary columns
// and which values are refused.
enum class Kind { Text, Number, Date, Small, Id };

struct Col {
  QString name;
  Kind kind;
};

// Keeps the order of Schema::userColumns(), because run() walks both lists with one index. The ID
// is told by its name before its declared kind is looked at, and a kind not named here travels as
// text.
QList<Col> userCols() {
  QList<Col> out;
  for (const Schema::Column& c : Schema::userColumns()) {
    Kind k = Kind::Text;
    if (c.name == QLatin1String("ID"))
      k = Kind::Id;
    else if (c.kind == QLatin1String("DOUBLE"))
      k = Kind::Number;
    else if (c.kind == QLatin1String("DATE"))
      k = Kind::Date;
    else if (c.kind == QLatin1String("SMALLINT"))
      k = Kind::Small;
    out.append({c.name, k});
  }
  return out;
}

// A value as the server prints it back (float8 in its shortest exact form), or nothing when it
// cannot be stored in the server's column.
std::optional<QByteArray> canonical(const QVariant& v, Kind kind) {
  // The same mark that serverText() gives for a null, so that a null and an empty text stay
  // different in the comparisons.
  if (v.isNull()) return QByteArray("\\N");
  switch (kind) {
    case Kind::Text:
    case Kind::Date:
      // A date goes as the text the file holds. If the server prints it back in another form, the
      // digests at the end of run() differ and the migration is rolled back.
      return v.toString().toUtf8();
    case Kind::Number: {
      bool ok = false;
      const double d = v.toDouble(&ok);
      if (!ok || !std::isfinite(d)) return std::nullopt;
      char buf[32];
      // Without a precision, to_chars() writes the shortest text that reads back as the same
      // double, so 0.1 stays "0.1". The longest such text for a double is well under 32
      // characters.
      const auto r = std::to_chars(buf, buf + sizeof buf, d);
      return QByteArray(buf, int(r.ptr - buf));
    }
    case Kind::Small:
    case Kind::Id: {
      bool ok = false;
      const double d = v.toDouble(&ok);
      // 3.0 passes and is written as "3", 3.5 is refused, and 40000 is refused for Small because a
      // smallint ends at 32767.
      if (!ok || d != std::floor(d) || (kind == Kind::Small && (d < -32768 || d > 32767))) return std::nullopt;
      return QByteArray::number(qint64(d));
    }
  }
  return std::nullopt;
}

// The text copy format's escapes for one field (a null stays \N).
void appendEscaped(QByteArray* line, const QByteArray& field, bool null) {
  // Null is told by the flag and not by the field's text. A real text of backslash and N therefore
  // goes out with its backslash doubled and stays a text.
  if (null) {
    line->append("\\N");
    return;
  }
  // A raw tab would start a new field and a raw newline a new row in the COPY stream, and a raw
  // backslash would begin an escape.
  for (char c : field) {
    switch (c) {
      case '\\':
        line->append("\\\\");
        break;
      case '\t':
        line->append("\\t");
        break;
      case '\n':
        line->append("\\n");
        break;
      case '\r':
        line->append("\\r");
        break;
      default:
        line->append(c);
    }
  }
}

QString serverKind(Kind k, const Schema::Column& c) {
  switch (k) {
    case Kind::Number:
      return QStringLiteral("double precision");
    case Kind::Date:
      return QStringLiteral("date");
    case Kind::Small:
      return QStringLiteral("smallint");
    case Kind::Id:
      return QStringLiteral("bigint");
    default:
      return QStringLiteral("varchar(%1)").arg(c.size);
  }
}

// The seat's data set as its files hold it, for a server that has none.
bool readDataSet(const QSqlDatabase& records, const QString& keyPath, DataSet* set, QString* error) {
  // The rows are appended in the order they are read, so each query needs its ORDER BY: the
  // questions go by ID, the norms and the key by rowid, as they are numbered by nothing but their
  // stored order.
  QSqlQuery q(records);
  if (!q.exec(QStringLiteral("SELECT \"Question\" FROM \"Achievement\" ORDER BY \"ID\""))) {
    *error = q.lastError().text();
    return false;
  }
  while (q.next()) set->items << q.value(0).toString();
  for (const auto& [table, rows] :
       {std::pair{QStringLiteral("Tfen"), &set->tfen}, std::pair{QStringLiteral("chTfen"), &set->chtfen}}) {
    if (!q.exec(QStringLiteral("SELECT \"m_female\", \"sd_female\", \"m_male\", \"sd_male\" FROM %1 ORDER BY rowid")
                    .arg(Db::quoteIdent(table)))) {
      *error = q.lastError().text();
      return false;
    }
    while (q.next())
      rows->append({q.value(0).toDouble(), q.value(1).toDouble(), q.value(2).toDouble(), q.value(3).toDouble()});
  }
  if (!KFractionsFile::read(records, &set->kfractions, error)) return false;
  // The key lives in a database file of its own. The connection is the shared one, so it is left
  // open here.
  QSqlDatabase key = Db::open(keyPath, Db::Kind::Ours, error);
  if (!key.isValid()) return false;
  QSqlQuery k(key);
  if (!k.exec(QStringLiteral("SELECT \"type\", \"yes\", \"no\" FROM \"tab1\" ORDER BY rowid"))) {
    *error = k.lastError().text();
    return false;
  }
  while (k.next()) set->key.append({k.value(0).toString(), k.value(1).toInt(), k.value(2).toInt()});
  return true;
}

// One column's values as text, read back the way the server prints them: "\N" for none.
QString serverText(const QString& column) {
  // The SQL text holds '\N' with one backslash, the same two characters canonical() returns for a
  // null.
  return QStringLiteral("coalesce(%1::text, '\\N')").arg(Db::quoteIdent(column));
}

// A row of values as the server prints them, fields split by tabs.
QByteArray rowText(const QList<std::pair<QVariant, Kind>>& values) {
  QByteArray out;
  for (qsizetype i = 0; i < values.size(); ++i) {
    if (i) out.append('\t');
    // A number that cannot be stored becomes "?", which the server never prints for a number, so
    // the comparison fails instead of passing by chance.
    out.append(canonical(values[i].first, values[i].second).value_or(QByteArray("?")));
  }
  return out;
}

// The server's text of the rows a SELECT of serverText() columns gives, one line each.
bool readBack(const QSqlDatabase& dst, const QString& sql, const QVariantList& binds, QByteArray* text,
              QString* error) {
  // The text has tabs between fields and newlines between rows with none after the last, the same
  // shape the callers build from rowText(). No rows give an empty text.
  QSqlQuery q(dst);
  q.prepare(sql);
  for (const QVariant& v : binds) q.addBindValue(v);
  if (!q.exec()) {
    *error = Db::failureText(dst, q.lastError().text());
    return false;
  }
  text->clear();
  while (q.next()) {
    if (!text->isEmpty()) text->append('\n');
    for (int i = 0; i < q.record().count(); ++i) {
      if (i) text->append('\t');
      text->append(q.value(i).toString().toUtf8());
    }
  }
  return true;
}

// The order is shared by the read-back, the local SELECT and the INSERT for a set's rows; a change
// here must be made in all three.
const QStringList kNormColumns{QStringLiteral("m_female"), QStringLiteral("sd_female"), QStringLiteral("m_male"),
                               QStringLiteral("sd_male")};

// The seat's local norm sets, oldest first: a set whose name the server has is the same set when its
// contents are the same, and a clash otherwise.
bool copyLocalNorms(const QSqlDatabase& src, QSqlDatabase& dst, Outcome* out, QString* error) {
  // Runs inside the transaction run() has opened: a false from here makes run() roll back the
  // copied records too.
  if (Db::findTable(src, Schema::kLocalNormSets).isEmpty()) return true;
  QSqlQuery q(dst);
  for (const QString& create : Schema::localNormTablesSql(true))
    if (!q.exec(create)) {
      *error = Db::failureText(dst, q.lastError().text());
      return false;
    }
  const QString sets = Db::quoteIdent(Schema::kLocalNormSets), rows = Db::quoteIdent(Schema::kLocalNormRows);
  const QStringList setColumns{QStringLiteral("name"), QStringLiteral("definition"), QStringLiteral("created"),
                               QStringLiteral("male"), QStringLiteral("female")};
  // Matched to setColumns by position: three texts, then two whole numbers.
  const QList<Kind> setKinds{Kind::Text, Kind::Text, Kind::Text, Kind::Id, Kind::Id};
  QStringList setBack, rowsBack;
  for (const QString& c : setColumns) setBack << serverText(c);
  rowsBack << serverText(QStringLiteral("factor"));
  for (const QString& c : kNormColumns) rowsBack << serverText(c);
  const QString readSet =
      QStringLiteral("SELECT %1 FROM %2 WHERE \"name\" = ?").arg(setBack.join(QStringLiteral(", ")), sets);
  const QString readRows = QStringLiteral("SELECT %1 FROM %2 WHERE \"name\" = ? ORDER BY \"factor\"")
                               .arg(rowsBack.join(QStringLiteral(", ")), rows);
  QSqlQuery s(src), r(src);
  if (!s.exec(
          QStringLiteral("SELECT \"name\", \"definition\", \"created\", \"male\", \"female\" FROM %1 ORDER BY rowid")
              .arg(sets))) {
    *error = QStringLiteral("无法读取%1中的本地常模：%2").arg(Db::storeName(src), s.lastError().text());
    return false;
  }
  // Prepared once and bound again for each set, while s stays on the row of the set being copied.
  r.prepare(QStringLiteral("SELECT \"factor\", \"m_female\", \"sd_female\", \"m_male\", \"sd_male\" FROM %1 WHERE "
                           "\"name\" = ? ORDER BY \"factor\"")
                .arg(rows));
  while (s.next()) {
    const QString name = s.value(0).toString();
    QList<std::pair<QVariant, Kind>> setValues;
    for (int i = 0; i < setColumns.size(); ++i) setValues.append({s.value(i), setKinds[i]});
    // What the server should print for this set: one line for the set itself, then one line per
    // factor in factor order.
    QByteArray mine = rowText(setValues);
    QList<QVariantList> rowValues;
    r.addBindValue(name);
    if (!r.exec()) {
      *error = QStringLiteral("无法读取%1中的本地常模：%2").arg(Db::storeName(src), r.lastError().text());
      return false;
    }
    while (r.next()) {
      QList<std::pair<QVariant, Kind>> values{{r.value(0), Kind::Id}};
      QVariantList plain{r.value(0)};
      // The values are kept twice: with their kinds for the comparison text, and as they were read
      // for the INSERT.
      for (int i = 1; i <= 4; ++i) values.append({r.value(i), Kind::Number}), plain << r.value(i);
      mine += '\n' + rowText(values);
      rowValues << plain;
    }
    // Reads the set of this name as the server holds it, and leaves the text empty when there is
    // none. A set that exists is never empty text, since its five fields bring at least four tabs.
    // It serves before the insert to find a set and after it to check one.
    auto theirs = [&](QByteArray* text) {
      QByteArray set, itsRows;
      if (!readBack(dst, readSet, {name}, &set, error) || !readBack(dst, readRows, {name}, &itsRows, error))
        return false;
      *text = set.isEmpty() ? QByteArray() : set + (itsRows.isEmpty() ? QByteArray() : '\n' + itsRows);
      return true;
    };
    QByteArray there;
    if (!theirs(&there)) return false;
    if (!there.isEmpty()) {
      if (there != mine) {
        *error =
            QStringLiteral("%1上已有名为“%2”的另一套本地常模，与本机的不同。请先在本机把这套常模另存为别的名称再迁移。")
                .arg(Db::storeName(dst), name);
        return false;
      }
      // The same set is counted and not written again, so repeating the migration does no harm.
      ++out->normSetsAlready;
      continue;
    }
    q.prepare(QStringLiteral(
                  "INSERT INTO %1 (\"name\", \"definition\", \"created\", \"male\", \"female\") VALUES (?, ?, ?, ?, ?)")
                  .arg(sets));
    for (int i = 0; i < setColumns.size(); ++i) q.addBindValue(s.value(i));
    if (!q.exec()) {
      *error = Db::failureText(dst, q.lastError().text());
      return false;
    }
    q.prepare(
        QStringLiteral("INSERT INTO %1 (\"name\", \"factor\", \"m_female\", \"sd_female\", \"m_male\", \"sd_male\") "
                       "VALUES (?, ?, ?, ?, ?, ?)")
            .arg(rows));
    for (const QVariantList& plain : rowValues) {
      q.addBindValue(name);
      for (const QVariant& v : plain) q.addBindValue(v);
      if (!q.exec()) {
        *error = Db::failureText(dst, q.lastError().text());
        return false;
      }
    }
    // The check: the set as the server now holds it.
    if (!theirs(&there)) return false;
    // Catches a value that the server accepted but stores or prints differently from the file.
    if (there != mine) {
      *error = QStringLiteral("核对不符：本地常模“%1”在服务器上读回的内容与本机的不同").arg(name);
      return false;
    }
    ++out->normSets;
  }
  return true;
}

// A table of the seat's kept beside the records (agreements, corrections), for the records this run
// copies, each row under the record's new number. `what` names the rows in a message.
bool copyBeside(const QSqlDatabase& src, QSqlDatabase& dst, const QString& table, const QStringList& columns,
                const QStringList& makeSql, const QString& what, const QHash<qint64, qint64>& renumbered,
                QString* error) {
  if (Db::findTable(src, table).isEmpty()) return true;
  QStringList names{QStringLiteral("\"ID\"")}, marks{QStringLiteral("?")};
  for (const QString& c : columns) {
    names << Db::quoteIdent(c);
    marks << QStringLiteral("?");
  }
  const QString joined = names.join(QStringLiteral(", "));
  QSqlQuery make(dst), read(src), put(dst);
  read.setForwardOnly(true);
  for (const QString& sql : makeSql)
    if (!make.exec(sql)) {
      *error = Db::failureText(dst, make.lastError().text());
      return false;
    }
  if (!put.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                       .arg(Db::quoteIdent(table), joined, marks.join(QStringLiteral(", "))))) {
    *error = Db::failureText(dst, put.lastError().text());
    return false;
  }
  if (!read.exec(QStringLiteral("SELECT %1 FROM %2").arg(joined, Db::quoteIdent(table)))) {
    *error = QStringLiteral("无法读取%1的%2：%3").arg(Db::storeName(src), what, read.lastError().text());
    return false;
  }
  while (read.next()) {
    const auto to = renumbered.constFind(read.value(0).toLongLong());
    if (to == renumbered.constEnd()) continue;  // a record copied by an earlier run, or none
    put.addBindValue(*to);
    for (int i = 1; i < names.size(); ++i) put.addBindValue(read.value(i));
    if (!put.exec()) {
      *error = Db::failureText(dst, put.lastError().text());
      return false;
    }
  }
  if (read.lastError().isValid()) {
    *error = read.lastError().text();
    return false;
  }
  return true;
}

// A key of the meta table, or none when the table or the key is not there.
std::optional<QString> metaValue(const QSqlDatabase& db, const QString& key) {
  if (Db::findTable(db, QStringLiteral("mmpi_meta")).isEmpty()) return std::nullopt;
  QSqlQuery q(db);
  q.prepare(QStringLiteral("SELECT \"value\" FROM \"mmpi_meta\" WHERE \"key\" = ?"));
  q.addBindValue(key);
  if (!q.exec() || !q.next()) return std::nullopt;
  return q.value(0).toString();
}

// The consent notice and the retention policy the seat's store keeps, for a server that keeps none
// yet: the first seat moved in brings them; a later seat's do not replace what the server's seats
// already show. Each is a pair of keys, present when its first key is.
bool copyStorePolicies(const QSqlDatabase& src, QSqlDatabase& dst, QString* error) {
  using Settings::Key;
  const std::pair<Key, Key> pairs[] = {{Key::ConsentNoticeVersion, Key::ConsentNotice},
                                       {Key::RetentionYears, Key::RetentionAction}};
  for (const auto& [first, second] : pairs) {
    const QString firstKey = Settings::name(first), secondKey = Settings::name(second);
    const std::optional<QString> seat = metaValue(src, firstKey);
    if (!seat || metaValue(dst, firstKey)) continue;
    if (!Schema::setMeta(dst, firstKey, *seat, error)) return false;
    if (const std::optional<QString> other = metaValue(src, secondKey))
      if (!Schema::setMeta(dst, secondKey, *other, error)) return false;
  }
  return true;
}

// The seat's paper-entry sheets with their differences, each marked with where it came from; a
// sheet's record is the server's number of the record it was saved as.
bool copyPaperSheets(const QSqlDatabase& src, QSqlDatabase& dst, const QString& store, Outcome* out, QString* error) {
  if (Db::findTable(src, Schema::kPaperSheets).isEmpty()) return true;
  QSqlQuery q(dst);
  QStringList make = Schema::paperTablesSql(true);
  // The primary key allows one copy per sheet of a store. The reference removes the mark when the
  // sheet is deleted on the server, so a later run no longer finds it among the present ones and
  // copies that sheet again.
  make << QStringLiteral(
      "CREATE TABLE IF NOT EXISTS \"mmpi_origin_paper\" (\"store\" text NOT NULL, \"source_id\" bigint NOT NULL, "
      "\"id\" bigint NOT NULL REFERENCES \"mmpi_paper\" ON DELETE CASCADE, PRIMARY KEY (\"store\", \"source_id\"))");
  for (const QString& create : make)
    if (!q.exec(create)) {
      *error = Db::failureText(dst, q.lastError().text());
      return false;
    }
  auto dbFail = [&](const QSqlQuery& failed) {
    *error = Db::failureText(dst, failed.lastError().text());
    return false;
  };
  QSet<qint64> present;
  q.prepare(QStringLiteral("SELECT \"source_id\" FROM \"mmpi_origin_paper\" WHERE \"store\" = ?"));
  q.addBindValue(store);
  if (!q.exec()) return dbFail(q);
  while (q.next()) present.insert(q.value(0).toLongLong());
  // Every record of these files on the server, this run's and the earlier runs' alike.
  QHash<qint64, qint64> records;
  // run() has to insert this run's rows into mmpi_origin before it calls here; otherwise a sheet
  // saved as a record just copied would lose its link.
  q.prepare(QStringLiteral("SELECT \"source_id\", \"ID\" FROM \"mmpi_origin\" WHERE \"store\" = ?"));
  q.addBindValue(store);
  if (!q.exec()) return dbFail(q);
  while (q.next()) records.insert(q.value(0).toLongLong(), q.value(1).toLongLong());

  // The server's columns, the number aside; integers are the cursor and the record.
  QStringList columns = Db::columnNames(dst, Schema::kPaperSheets);
  // The number is left out because the server assigns its own, which RETURNING hands back below.
  columns.removeAll(QStringLiteral("id"));
  const QStringList srcColumns = Db::columnNames(src, Schema::kPaperSheets);
  QStringList quoted, marks, back;
  // The three lists are filled in one loop so that names, placeholders and read-back columns agree
  // by position; three columns give "?, ?, ?".
  for (const QString& c : columns) {
    quoted << Db::quoteIdent(c);
    marks << QStringLiteral("?");
    back << serverText(c);
  }
  const QStringList diffColumns{QStringLiteral("item"), QStringLiteral("first"), QStringLiteral("second"),
                                QStringLiteral("settled")};
  QStringList diffBack;
  for (const QString& c : diffColumns) diffBack << serverText(c);
  QSqlQuery sheets(src), diffs(src);
  if (!sheets.exec(QStringLiteral("SELECT * FROM %1 ORDER BY \"id\"").arg(Db::quoteIdent(Schema::kPaperSheets)))) {
    *error = QStringLiteral("无法读取%1中的答卷录入：%2").arg(Db::storeName(src), sheets.lastError().text());
    return false;
  }
  const bool withDiffs = !Db::findTable(src, Schema::kPaperDifferences).isEmpty();
  if (withDiffs)
    diffs.prepare(QStringLiteral("SELECT \"item\", \"first\", \"second\", \"settled\" FROM %1 WHERE \"sheet\" = ? "
                                 "ORDER BY \"item\"")
                      .arg(Db::quoteIdent(Schema::kPaperDifferences)));
  // Separate queries, because the three statements take turns within the loop and each keeps its
  // preparation.
  QSqlQuery put(dst), mark(dst), putDiff(dst);
  put.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING \"id\"")
                  .arg(Db::quoteIdent(Schema::kPaperSheets), quoted.join(QStringLiteral(", ")),
                       marks.join(QStringLiteral(", "))));
  mark.prepare(QStringLiteral("INSERT INTO \"mmpi_origin_paper\" (\"store\", \"source_id\", \"id\") VALUES (?, ?, ?)"));
  putDiff.prepare(
      QStringLiteral("INSERT INTO %1 (\"sheet\", \"item\", \"first\", \"second\", \"settled\") VALUES (?, ?, ?, ?, ?)")
          .arg(Db::quoteIdent(Schema::kPaperDifferences)));
  const QString readSheet = QStringLiteral("SELECT %1 FROM %2 WHERE \"id\" = ?")
                                .arg(back.join(QStringLiteral(", ")), Db::quoteIdent(Schema::kPaperSheets));
  const QString readDiffs = QStringLiteral("SELECT %1 FROM %2 WHERE \"sheet\" = ? ORDER BY \"item\"")
                                .arg(diffBack.join(QStringLiteral(", ")), Db::quoteIdent(Schema::kPaperDifferences));
  while (sheets.next()) {
    const qint64 from = sheets.value(QStringLiteral("id")).toLongLong();
    if (present.contains(from)) {
      ++out->sheetsAlready;
      continue;
    }
    QList<std::pair<QVariant, Kind>> values;
    for (const QString& c : columns) {
      // A column the server has and the file lacks is sent as null, so a file with fewer columns
      // can still be copied.
      QVariant v = srcColumns.contains(c) ? sheets.value(c) : QVariant();
      const bool whole = c == QLatin1String("cursor") || c == QLatin1String("record");
      // A sheet saved as a record points at that record's number on the server; a record no longer
      // in the files leaves it pointing nowhere.
      if (c == QLatin1String("record") && !v.isNull() && v.toLongLong() != 0) {
        // If record 12 of the file became 340 on the server, 340 is bound in its place. A null or
        // a zero does not come this way and is sent unchanged.
        const auto to = records.constFind(v.toLongLong());
        v = to == records.constEnd() ? QVariant() : QVariant(*to);
      }
      // The value is taken after the renumbering, so the check compares the server's text with
      // what was sent and not with the file's own number.
      values.append({v, whole ? Kind::Id : Kind::Text});
      put.addBindValue(v);
    }
    if (!put.exec() || !put.next()) return dbFail(put);
    const qint64 to = put.value(0).toLongLong();
    // Releases the RETURNING result so that the statement can be bound and run again for the next
    // sheet.
    put.finish();
    mark.addBindValue(store);
    mark.addBindValue(from);
    mark.addBindValue(to);
    if (!mark.exec()) return dbFail(mark);
    QByteArray mine = rowText(values), mineDiffs;
    if (withDiffs) {
      diffs.addBindValue(from);
      if (!diffs.exec()) {
        *error = QStringLiteral("无法读取%1中的答卷录入：%2").arg(Db::storeName(src), diffs.lastError().text());
        return false;
      }
      while (diffs.next()) {
        // The item is compared as a whole number and the other three fields as text, in the order
        // of diffColumns.
        QList<std::pair<QVariant, Kind>> d{{diffs.value(0), Kind::Id}};
        putDiff.addBindValue(to);
        putDiff.addBindValue(diffs.value(0));
        for (int i = 1; i <= 3; ++i) d.append({diffs.value(i), Kind::Text}), putDiff.addBindValue(diffs.value(i));
        if (!putDiff.exec()) return dbFail(putDiff);
        if (!mineDiffs.isEmpty()) mineDiffs += '\n';
        mineDiffs += rowText(d);
      }
    }
    // The check: the sheet and its differences as the server now holds them.
    QByteArray there, thereDiffs;
    // A sheet without differences gives an empty text on both sides and passes.
    if (!readBack(dst, readSheet, {to}, &there, error) || !readBack(dst, readDiffs, {to}, &thereDiffs, error))
      return false;
    if (there != mine || thereDiffs != mineDiffs) {
      *error = QStringLiteral("核对不符：本机编号 %1 的答卷录入在服务器上读回的内容与本机的不同").arg(from);
      return false;
    }
    ++out->sheets;
  }
  return true;
}
}  // namespace

bool run(const QString& recordsPath, const QString& keyPath, const QString& url, Outcome* out, QString* error) {
  *out = Outcome();
  QSqlDatabase src = Db::open(recordsPath, Db::Kind::Ours, error);
  if (!src.isValid() || !Schema::checkRecordsDb(src, Db::storeName(src), error)) return false;
  QSqlDatabase dst = Db::open(url, Db::Kind::Ours, error);
  if (!dst.isValid()) return false;
  out->server = Db::storeName(dst);

  // The server: set up with this seat's data set when it is new (in the transaction of the records
  // below, so that a run that fails leaves it empty), checked when it is ours.
  QString why;
  DataSet set;
  QString setName;
  const bool empty = ServerSchema::inspect(dst, nullptr, &why) == ServerSchema::State::Empty;
  if (empty) {
    if (!readDataSet(src, keyPath, &set, &why)) {
      *error = QStringLiteral("无法读取本机的题目、常模与计分键：%1").arg(why);
      return false;
    }
    // The seat's analysis texts belong to its set: the server keeps their digest to check folders by.
    QFile analysis(QFileInfo(recordsPath).dir().filePath(QStringLiteral("data")));
    if (analysis.open(QIODevice::ReadOnly)) set.analysisFile = analysis.readAll();
    setName = Schema::meta(src, QStringLiteral("dataset"));
    if (setName.isEmpty()) setName = QStringLiteral("demo");
  } else if (!ServerSchema::prepare(dst, set, QString(), error)) {
    return false;
  }

  // Which files these are: a mark of their own, made once, so that a second run knows its rows.
  QString store = Schema::meta(src, QStringLiteral("store_id"));
  if (store.isEmpty()) {
    store = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!Schema::setMeta(src, QStringLiteral("store_id"), store)) {
      *error = QStringLiteral("无法在%1中记下迁移标记：%2").arg(Db::storeName(src), src.lastError().text());
      return false;
    }
  }

  auto fail = [&](const QString& message) {
    dst.rollback();
    *error = QStringLiteral("迁移未完成，%1上没有留下这次的任何记录%2：%3")
                 .arg(out->server, empty ? QStringLiteral("（也没有建立数据表，可以再次迁移）") : QString(), message);
    out->dataSet = false;
    return false;
  };
  if (!dst.transaction()) return fail(Db::failureText(dst, dst.lastError().text()));
  if (empty) {
    bool made = false;
    if (!ServerSchema::setUp(dst, set, setName, &made, &why)) return fail(why);
    // Set up meanwhile by another workstation: checked as any database of ours.
    if (!made && (!Schema::checkRecordsDb(dst, out->server, &why) || !Schema::checkKeyDb(dst, out->server, &why)))
      return fail(why);
    out->dataSet = made;
  }
  QSqlQuery q(dst);
  QSet<qint64> present;
  q.prepare(QStringLiteral("SELECT \"source_id\" FROM \"mmpi_origin\" WHERE \"store\" = ?"));
  q.addBindValue(store);
  if (!q.exec()) return fail(Db::failureText(dst, q.lastError().text()));
  while (q.next()) present.insert(q.value(0).toLongLong());

  const QList<Col> cols = userCols();
  QStringList defs, names, quoted;
  for (int i = 0; i < cols.size(); ++i) {
    const QString n = Db::quoteIdent(cols[i].name);
    defs << n + QLatin1Char(' ') + serverKind(cols[i].kind, Schema::userColumns()[i]);
    if (cols[i].kind != Kind::Id) names << n;
    quoted << n;
  }
  if (!q.exec(QStringLiteral("CREATE TEMP TABLE \"mmpi_incoming\" (%1) ON COMMIT DROP")
                  .arg(defs.join(QStringLiteral(", ")))) ||
      !q.exec(QStringLiteral("CREATE TEMP TABLE \"mmpi_fresh\" (\"new_id\" bigint, %1) ON COMMIT DROP")
                  .arg(defs.join(QStringLiteral(", ")))))
    return fail(Db::failureText(dst, q.lastError().text()));

  // The files' rows in ID order; the new ones go to the server, each into the digest as it goes.
  QSqlQuery rows(src);
  rows.setForwardOnly(true);
  if (!rows.exec(QStringLiteral("SELECT %1 FROM \"user\" ORDER BY \"ID\"").arg(quoted.join(QStringLiteral(", ")))))
    return fail(QStringLiteral("无法读取%1的数据表 user：%2").arg(Db::storeName(src), rows.lastError().text()));
  QCryptographicHash digest(QCryptographicHash::Md5);
  qint64 copied = 0, already = 0, total = 0;
  QString bad;
  const bool sent = Db::copyIn(
      dst, QStringLiteral("COPY \"mmpi_incoming\" FROM STDIN"),
      [&](QByteArray* chunk) {
        while (chunk->size() < (1 << 20)) {
          if (!rows.next()) return false;
          ++total;
          const qint64 id = rows.value(0).toLongLong();
          if (present.contains(id)) {
            ++already;
            continue;
          }
          QByteArray plain;
          for (int i = 0; i < cols.size(); ++i) {
            const QVariant v = rows.value(i);
            const auto text = canonical(v, cols[i].kind);
            if (!text) {
              bad =
                  QStringLiteral("编号 %1 的记录中，%2 的值“%3”不能存入服务器").arg(id).arg(cols[i].name, v.toString());
              return false;
            }
            if (i) chunk->append('\t');
            appendEscaped(chunk, *text, v.isNull());
            if (i > 1) plain.append('\t');
            if (i > 0) plain.append(*text);
          }
          chunk->append('\n');
          if (copied) digest.addData(QByteArrayView("\n"));
          digest.addData(plain);
          ++copied;
        }
        return true;
      },
      &why);
  if (!bad.isEmpty()) return fail(bad);
  if (!sent) return fail(why);

  // Numbered by the server in the files' order, then stored with the mark of where each came from.
  QSqlQuery w(dst);
  w.prepare(
      QStringLiteral("INSERT INTO \"mmpi_fresh\" SELECT nextval(pg_get_serial_sequence('\"user\"', 'ID')), i.* FROM "
                     "(SELECT * FROM \"mmpi_incoming\" ORDER BY \"ID\") i"));
  if (!w.exec()) return fail(Db::failureText(dst, w.lastError().text()));
  if (!w.exec(QStringLiteral(
                  "INSERT INTO \"user\" (\"ID\", %1) SELECT \"new_id\", %1 FROM \"mmpi_fresh\" ORDER BY \"new_id\"")
                  .arg(names.join(QStringLiteral(", ")))))
    return fail(Db::failureText(dst, w.lastError().text()));
  if (w.numRowsAffected() != copied)
    return fail(QStringLiteral("应复制 %1 条记录，服务器存入 %2 条").arg(copied).arg(w.numRowsAffected()));
  w.prepare(
      QStringLiteral("INSERT INTO \"mmpi_origin\" (\"store\", \"source_id\", \"ID\") SELECT ?, \"ID\", \"new_id\" FROM "
                     "\"mmpi_fresh\""));
  w.addBindValue(store);
  if (!w.exec()) return fail(Db::failureText(dst, w.lastError().text()));

  // The answers, the agreements and the corrections kept beside the copied records go with them,
  // under the server's numbers.
  QHash<qint64, qint64> renumbered;
  if (!w.exec(QStringLiteral("SELECT \"ID\", \"new_id\" FROM \"mmpi_fresh\"")))
    return fail(Db::failureText(dst, w.lastError().text()));
  while (w.next()) renumbered.insert(w.value(0).toLongLong(), w.value(1).toLongLong());
  if (!copyBeside(src, dst, Schema::kConsentTable, Schema::consentColumns(), {Schema::consentTableSql()},
                  QStringLiteral("知情同意记录"), renumbered, &why) ||
      !copyBeside(src, dst, Schema::kCorrectionsTable, Schema::correctionColumns(), Schema::correctionsTableSql(),
                  QStringLiteral("资料更正记录"), renumbered, &why))
    return fail(why);
  if (!copyStorePolicies(src, dst, &why)) return fail(Db::failureText(dst, why));
  if (!Db::findTable(src, Schema::kAnswersTable).isEmpty()) {
    QSqlQuery make(dst);
    if (!make.exec(Schema::answersTableSql())) return fail(Db::failureText(dst, make.lastError().text()));
    QSqlQuery a(src);
    a.setForwardOnly(true);
    if (!a.exec(QStringLiteral("SELECT \"ID\", \"answers\" FROM %1").arg(Db::quoteIdent(Schema::kAnswersTable))))
      return fail(a.lastError().text());
    QSqlQuery put(dst);
    put.prepare(QStringLiteral("INSERT INTO %1 (\"ID\", \"answers\") VALUES (?, ?)")
                    .arg(Db::quoteIdent(Schema::kAnswersTable)));
    while (a.next()) {
      const auto to = renumbered.constFind(a.value(0).toLongLong());
      if (to == renumbered.constEnd()) continue;  // a record copied by an earlier run, or none
      put.addBindValue(*to);
      put.addBindValue(a.value(1).toString());
      if (!put.exec()) return fail(Db::failureText(dst, put.lastError().text()));
    }
    if (a.lastError().isValid()) return fail(a.lastError().text());
  }

  // What else the seat keeps beside its records goes with them, in the same transaction.
  Outcome more;
  if (!copyLocalNorms(src, dst, &more, &why) || !copyPaperSheets(src, dst, store, &more, &why)) return fail(why);

  // The check: the copied rows read back from `user` as the server stores them.
  QStringList back;
  for (const Col& c : cols)
    if (c.kind != Kind::Id) back << QStringLiteral("coalesce(u.%1::text, '\\N')").arg(Db::quoteIdent(c.name));
  QSqlQuery check(dst);
  check.setForwardOnly(true);
  if (!check.exec(QStringLiteral(
                      "SELECT count(*), coalesce(md5(string_agg(concat_ws(E'\\t', %1), E'\\n' ORDER BY f.\"ID\")), '') "
                      "FROM \"mmpi_fresh\" f JOIN \"user\" u ON u.\"ID\" = f.\"new_id\"")
                      .arg(back.join(QStringLiteral(", ")))) ||
      !check.next())
    return fail(Db::failureText(dst, check.lastError().text()));
  const QByteArray mine = copied ? digest.result().toHex() : QByteArray();
  if (check.value(0).toLongLong() != copied || check.value(1).toString().toLatin1() != mine)
    return fail(QStringLiteral("核对不符：本机 %1 条，服务器读回 %2 条，内容摘要不同")
                    .arg(copied)
                    .arg(check.value(0).toLongLong()));
  if (!dst.commit()) return fail(Db::failureText(dst, dst.lastError().text()));
  out->records = total;
  out->copied = copied;
  out->already = already;
  out->normSets = more.normSets;
  out->normSetsAlready = more.normSetsAlready;
  out->sheets = more.sheets;
  out->sheetsAlready = more.sheetsAlready;
  return true;
}

}  // namespace Migrate
