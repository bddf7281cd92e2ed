// The paper sheets' two tables in testdb.db, written in the same WAL file as the records.
#include "core/session/PaperStore.h"

#include "core/accounts/Operator.h"
#include "core/base/Settings.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/Schema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace PaperStore {
namespace {
using PaperEntry::Stage;

QString key(int i) { return QString::fromLatin1(PersonalFields::kFields[i].sessionKey); }

QString now() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODate); }

QSqlDatabase database(QString* error) {
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours, error);
  if (!db.isValid()) return db;
  QSqlQuery q(db);
  for (const QString& create : Schema::paperTablesSql(Db::isServer(db))) q.exec(create);
  return db;
}

bool failed(QString* error, const QString& why) {
  if (error) *error = QStringLiteral("答卷录入未能保存：%1").arg(why);
  return false;
}

QString cellText(char c) { return QString(QLatin1Char(c)); }

Sheet fromRow(const QSqlQuery& q) {
  Sheet s;
  s.id = q.value(QStringLiteral("id")).toLongLong();
  int i = 0;
  for (QString* t : s.subject.personalTexts()) *t = q.value(key(i++)).toString();
  s.stage = PaperEntry::stageFromName(q.value(QStringLiteral("stage")).toString());
  s.cursor = q.value(QStringLiteral("cursor")).toInt();
  s.first = q.value(QStringLiteral("first")).toString().toLatin1();
  s.second = q.value(QStringLiteral("second")).toString().toLatin1();
  s.settled = q.value(QStringLiteral("settled")).toString().toLatin1();
  s.firstBy = q.value(QStringLiteral("first_by")).toString();
  s.secondBy = q.value(QStringLiteral("second_by")).toString();
  s.settledBy = q.value(QStringLiteral("settled_by")).toString();
  s.firstAt = QDateTime::fromString(q.value(QStringLiteral("first_at")).toString(), Qt::ISODate);
  s.secondAt = QDateTime::fromString(q.value(QStringLiteral("second_at")).toString(), Qt::ISODate);
  s.settledAt = QDateTime::fromString(q.value(QStringLiteral("settled_at")).toString(), Qt::ISODate);
  s.record = q.value(QStringLiteral("record")).toLongLong();
  return s;
}

QList<Sheet> select(const QString& where, const QVariantList& binds) {
  QList<Sheet> out;
  QSqlDatabase db = database(nullptr);
  if (!db.isValid()) return out;
  QSqlQuery q(db);
  q.prepare(QStringLiteral("SELECT * FROM \"mmpi_paper\" WHERE %1 ORDER BY \"id\" DESC").arg(where));
  for (const QVariant& v : binds) q.addBindValue(v);
  if (!q.exec()) return out;
  while (q.next()) out.append(fromRow(q));
  for (Sheet& s : out) {
    QSqlQuery d(db);
    d.prepare(QStringLiteral(
        "SELECT \"item\", \"first\", \"second\", \"settled\" FROM \"mmpi_paper_difference\" WHERE \"sheet\" = ? "
        "ORDER BY \"item\""));
    d.addBindValue(s.id);
    if (!d.exec()) continue;
    while (d.next()) {
      auto code = [&](int k) {
        const QByteArray c = d.value(k).toString().toLatin1();
        return c.isEmpty() ? PaperEntry::kBlank : c.at(0);
      };
      s.differences.append(PaperEntry::Difference{d.value(0).toInt(), code(1), code(2), code(3)});
    }
  }
  return out;
}
}  // namespace

qint64 begin(const PersonalTexts& subject, const QString& clerk, QString* error) {
  QSqlDatabase db = database(error);
  if (!db.isValid()) return 0;
  QSqlQuery q(db);
  QStringList columns, marks;
  for (int i = 0; i < PersonalFields::kCount; ++i) columns << QLatin1Char('"') + key(i) + QLatin1Char('"');
  columns << QStringLiteral("\"stage\"") << QStringLiteral("\"first\"") << QStringLiteral("\"first_by\"")
          << QStringLiteral("\"second\"");
  for (int i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
  q.prepare(QStringLiteral("INSERT INTO \"mmpi_paper\" (%1) VALUES (%2) RETURNING \"id\"")
                .arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
  for (const QString* t : subject.personalTexts()) q.addBindValue(*t);
  const QString blank(PaperEntry::kItems, QLatin1Char(PaperEntry::kBlank));
  q.addBindValue(PaperEntry::stageName(Stage::First));
  q.addBindValue(blank);
  q.addBindValue(clerk);
  q.addBindValue(blank);
  if (!q.exec() || !q.next()) return failed(error, Db::describe(q.lastError())), 0;
  return q.value(0).toLongLong();
}

bool savePass(qint64 id, const PaperEntry::Pass& pass, QString* error) {
  const std::optional<Sheet> sheet = read(id);
  if (!sheet || (sheet->stage != Stage::First && sheet->stage != Stage::Second))
    return failed(error, QStringLiteral("这份答卷已不在录入中。"));
  QSqlDatabase db = database(error);
  if (!db.isValid()) return false;
  QSqlQuery q(db);
  q.prepare(QStringLiteral("UPDATE \"mmpi_paper\" SET %1 = ?, \"cursor\" = ? WHERE \"id\" = ?")
                .arg(sheet->stage == Stage::First ? QStringLiteral("\"first\"") : QStringLiteral("\"second\"")));
  q.addBindValue(QString::fromLatin1(pass.cells()));
  q.addBindValue(pass.cursor());
  q.addBindValue(id);
  if (!q.exec()) return failed(error, Db::describe(q.lastError()));
  return true;
}

std::optional<Stage> closePass(qint64 id, const PaperEntry::Pass& pass, const QString& clerk, QString* error) {
  const std::optional<Sheet> sheet = read(id);
  if (!sheet || (sheet->stage != Stage::First && sheet->stage != Stage::Second))
    return failed(error, QStringLiteral("这份答卷已不在录入中。")), std::nullopt;
  if (!pass.complete()) {
    if (error) *error = PaperEntry::unfinishedReason(pass, sheet->stage == Stage::First ? 1 : 2);
    return std::nullopt;
  }
  QSqlDatabase db = database(error);
  if (!db.isValid()) return std::nullopt;
  QSqlQuery q(db);
  const QString cells = QString::fromLatin1(pass.cells());
  Stage next = Stage::Second;
  if (sheet->stage == Stage::First) {
    q.prepare(
        QStringLiteral("UPDATE \"mmpi_paper\" SET \"first\" = ?, \"first_by\" = ?, \"first_at\" = ?, \"cursor\" = 0, "
                       "\"second_by\" = ?, \"stage\" = ? WHERE \"id\" = ?"));
    q.addBindValue(cells);
    q.addBindValue(clerk);
    q.addBindValue(now());
    q.addBindValue(clerk);
  } else {
    // Passes that agree throughout need no settling: the sheet is their common answers.
    const bool agree = PaperEntry::compare(sheet->first, pass.cells()).isEmpty();
    next = agree ? Stage::Done : Stage::Settle;
    q.prepare(QStringLiteral(
        "UPDATE \"mmpi_paper\" SET \"second\" = ?, \"second_by\" = ?, \"second_at\" = ?, \"settled\" = ?, "
        "\"settled_by\" = ?, \"settled_at\" = ?, \"stage\" = ? WHERE \"id\" = ?"));
    q.addBindValue(cells);
    q.addBindValue(clerk);
    const QString at = now();
    q.addBindValue(at);
    q.addBindValue(agree ? QVariant(cells) : QVariant());
    q.addBindValue(agree ? QVariant(clerk) : QVariant());
    q.addBindValue(agree ? QVariant(at) : QVariant());
  }
  q.addBindValue(PaperEntry::stageName(next));
  q.addBindValue(id);
  if (!q.exec()) return failed(error, Db::describe(q.lastError())), std::nullopt;
  return next;
}

bool settle(qint64 id, const QList<PaperEntry::Difference>& settled, const QString& clerk, QString* error) {
  const std::optional<Sheet> sheet = read(id);
  if (!sheet || sheet->stage != Stage::Settle) return failed(error, QStringLiteral("这份答卷不在核对中。"));
  // Only the differences of the two stored passes, every one of them settled, make the sheet.
  QList<PaperEntry::Difference> expected = PaperEntry::compare(sheet->first, sheet->second);
  if (expected.size() != settled.size()) return failed(error, QStringLiteral("核对的题与两遍录入的不同之处不符。"));
  for (int i = 0; i < expected.size(); ++i) {
    if (settled[i].item != expected[i].item) return failed(error, QStringLiteral("核对的题与两遍录入的不同之处不符。"));
    expected[i].settled = settled[i].settled;
  }
  const QByteArray final = PaperEntry::settledSheet(sheet->first, expected);
  if (final.isEmpty()) return failed(error, QStringLiteral("还有不同之处没有核对。"));
  QSqlDatabase db = database(error);
  if (!db.isValid()) return false;
  auto fail = [&](const QSqlError& why) {
    db.rollback();
    return failed(error, Db::describe(why));
  };
  if (QSqlError why; !Db::begin(db, &why)) return fail(why);
  QSqlQuery q(db);
  q.prepare(QStringLiteral("DELETE FROM \"mmpi_paper_difference\" WHERE \"sheet\" = ?"));
  q.addBindValue(id);
  if (!q.exec()) return fail(q.lastError());
  q.prepare(QStringLiteral("INSERT INTO \"mmpi_paper_difference\" VALUES (?, ?, ?, ?, ?)"));
  for (const PaperEntry::Difference& d : expected) {
    q.addBindValue(id);
    q.addBindValue(d.item);
    q.addBindValue(cellText(d.first));
    q.addBindValue(cellText(d.second));
    q.addBindValue(cellText(d.settled));
    if (!q.exec()) return fail(q.lastError());
  }
  q.prepare(
      QStringLiteral("UPDATE \"mmpi_paper\" SET \"settled\" = ?, \"settled_by\" = ?, \"settled_at\" = ?, \"stage\" = ? "
                     "WHERE \"id\" = ?"));
  q.addBindValue(QString::fromLatin1(final));
  q.addBindValue(clerk);
  q.addBindValue(now());
  q.addBindValue(PaperEntry::stageName(Stage::Done));
  q.addBindValue(id);
  if (!q.exec()) return fail(q.lastError());
  if (!db.commit()) return fail(db.lastError());
  return true;
}

void drop(qint64 id) {
  QSqlDatabase db = database(nullptr);
  if (!db.isValid()) return;
  QSqlQuery q(db);
  q.prepare(QStringLiteral("UPDATE \"mmpi_paper\" SET \"stage\" = ? WHERE \"id\" = ? AND \"stage\" <> ?"));
  q.addBindValue(PaperEntry::stageName(Stage::Dropped));
  q.addBindValue(id);
  q.addBindValue(PaperEntry::stageName(Stage::Done));
  q.exec();
}

bool attachRecord(const QSqlDatabase& connection, qint64 id, qint64 userRowKey, QString* error) {
  QSqlDatabase db = database(error);
  if (!db.isValid()) return false;
  if (db.connectionName() != connection.connectionName())
    return failed(error, QStringLiteral("记录与答卷不在同一个数据库中。"));
  QSqlQuery q(db);
  q.prepare(QStringLiteral("UPDATE \"mmpi_paper\" SET \"record\" = (SELECT \"ID\" FROM \"user\" WHERE %1 = ?) "
                           "WHERE \"id\" = ? AND \"stage\" = ?")
                .arg(Db::rowKey(db, QStringLiteral("user"))));
  q.addBindValue(userRowKey);
  q.addBindValue(id);
  q.addBindValue(PaperEntry::stageName(Stage::Done));
  if (!q.exec()) return failed(error, Db::describe(q.lastError()));
  if (q.numRowsAffected() != 1) return failed(error, QStringLiteral("找不到这份已核对的答卷。"));
  return true;
}

QString defaultClerk() {
  // With accounts in use the operator signed in at this seat types the sheet.
  if (Accounts::inUse() && !Accounts::current().name.isEmpty()) return Accounts::current().name;
  const QString last = Settings::text(Settings::Key::PaperClerk);
  if (!last.isEmpty()) return last;
  return qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
}

void setDefaultClerk(const QString& name) { Settings::setText(Settings::Key::PaperClerk, name); }

std::optional<Sheet> read(qint64 id) {
  const QList<Sheet> found = select(QStringLiteral("\"id\" = ?"), {id});
  if (found.isEmpty()) return std::nullopt;
  return found.first();
}

std::optional<Sheet> unfinished() {
  const QList<Sheet> found = select(QStringLiteral("\"stage\" IN (?, ?, ?)"),
                                    {PaperEntry::stageName(Stage::First), PaperEntry::stageName(Stage::Second),
                                     PaperEntry::stageName(Stage::Settle)});
  if (found.isEmpty()) return std::nullopt;
  return found.first();
}

QList<Sheet> forRecord(qint64 record) { return select(QStringLiteral("\"record\" = ?"), {record}); }

}  // namespace PaperStore
