// Reading kcorrection.tsv and keeping its fractions in the records database.
#include "core/store/KFractions.h"

#include "core/base/FactorOrder.h"
#include "core/store/Database.h"
#include "core/store/Schema.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace KFractionsFile {
namespace {
// The types that may take a fraction of K: every scale but the three validity scales.
int clinicalPosition(const QString& type) {
  // An unknown type gives -1 from indexOf() and the validity scales give 0 to 2; both come back as
  // -1, so callers need one test. The first position that passes is 3.
  const int at = int(FactorOrder::typeStrings().indexOf(type));
  return at >= 3 ? at : -1;
}

// "0.5", "1", "1.25", ".4": a decimal of at most three places, as thousandths.
bool thousandthsOf(const QString& text, int* value) {
  // Both parts are optional in the pattern, so an empty text matches it and is refused by the test
  // below. Signs, exponents and a lone point do not match.
  static const QRegularExpression form(QStringLiteral("^([0-9]{1,2})?(?:\\.([0-9]{1,3}))?$"));
  const QRegularExpressionMatch m = form.match(text);
  // The decimals are padded to three digits and added to the whole part: "1.25" gives 1000 + 250 =
  // 1250, ".4" gives 0 + 400 = 400, and "1" gives 1000 + 0.
  if (!m.hasMatch() || (m.captured(1).isEmpty() && m.captured(2).isEmpty())) return false;
  *value = m.captured(1).toInt() * 1000 + m.captured(2).leftJustified(3, QLatin1Char('0')).toInt();
  return true;
}
}  // namespace

QString tableSql() {
  return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\"type\" VARCHAR(10) PRIMARY KEY, \"fraction\" REAL NOT NULL)")
      .arg(Db::quoteIdent(kTable));
}

bool parse(const QString& text, KFractions* out, QStringList* faults) {
  // The list may already hold faults from elsewhere, so success is judged by whether it grew, not
  // by whether it is empty.
  const int before = int(faults->size());
  *out = KFractions();
  QStringList lines = text.split(QLatin1Char('\n'));
  // Files with CRLF line ends are accepted, and blank lines at the end are dropped. A blank line
  // between rows stays and is reported as not having two columns.
  for (QString& l : lines)
    if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
  while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
  if (lines.isEmpty() || lines.first().trimmed() != QLatin1String("type\tfraction")) {
    faults->append(QStringLiteral("kcorrection.tsv，第 1 行：表头应为 type fraction"));
    return false;
  }
  std::array<bool, 14> seen{};
  bool flagSeen = false;
  for (int i = 1; i < lines.size(); ++i) {
    const QString where = QStringLiteral("kcorrection.tsv，第 %1 行：").arg(i + 1);
    const QStringList f = lines[i].split(QLatin1Char('\t'));
    if (f.size() != 2) {
      faults->append(where + QStringLiteral("应为 因子、系数 两列"));
      continue;
    }
    const QString type = f[0].trimmed(), value = f[1].trimmed();
    if (type == kFlagType) {
      // A fault does not end the loop, so one pass reports the faults of all rows.
      if (flagSeen) faults->append(where + QStringLiteral("%1 只能出现一次").arg(kFlagType));
      flagSeen = true;
      if (value == QLatin1String("yes"))
        out->normsCorrected = true;
      else if (value != QLatin1String("no"))
        faults->append(where + QStringLiteral("%1 的值应为 yes 或 no，而不是“%2”").arg(kFlagType, value));
      continue;
    }
    const int pos = clinicalPosition(type);
    if (pos < 0) {
      faults->append(
          where +
          QStringLiteral("“%1”不是可作 K 校正的临床量表（HY、D、HS、Pd、mf-m、mf-f、Pa、Pt、Sc、Ma、Si）").arg(type));
      continue;
    }
    if (seen[size_t(pos)]) faults->append(where + QStringLiteral("量表 %1 已出现过").arg(type));
    // Marked before the value is checked, so a second row for the scale is a duplicate even when
    // the first had a bad value.
    seen[size_t(pos)] = true;
    int t = 0;
    if (!thousandthsOf(value, &t)) {
      faults->append(where + QStringLiteral("系数“%1”不是最多三位小数的数").arg(value));
      continue;
    }
    // No lower bound is tested because the accepted form has no sign; "1.6" becomes 1600 and is
    // refused here.
    if (t > kMaxThousandths) {
      faults->append(where + QStringLiteral("系数 %1 超出 0 到 1.5 的范围").arg(value));
      continue;
    }
    out->thousandths[size_t(pos)] = t;
  }
  return faults->size() == before;
}

bool read(const QSqlDatabase& db, KFractions* out, QString* error) {
  *out = KFractions();
  const QString table = Db::findTable(db, kTable);
  if (table.isEmpty()) return true;
  QSqlQuery q(db);
  q.setForwardOnly(true);
  if (!q.exec(QStringLiteral("SELECT \"type\", \"fraction\" FROM %1").arg(Db::quoteIdent(table)))) {
    if (error) *error = QStringLiteral("无法读取 K 校正系数：%1").arg(q.lastError().text());
    return false;
  }
  while (q.next()) {
    const int pos = clinicalPosition(q.value(0).toString());
    // Rounding removes the binary error of the stored REAL, so a fraction comes back as the same
    // whole thousandths that write() was given. Rows with an unknown type or a value out of range
    // are skipped without an error.
    const int t = qRound(q.value(1).toDouble() * 1000);
    if (pos >= 0 && t >= 0 && t <= kMaxThousandths) out->thousandths[size_t(pos)] = t;
  }
  // next() returns false at the end and on an error alike; lastError() tells the two apart.
  if (q.lastError().isValid()) {
    if (error) *error = QStringLiteral("无法读取 K 校正系数：%1").arg(q.lastError().text());
    return false;
  }
  out->normsCorrected = Schema::meta(db, kFlagKey) == QLatin1String("1");
  return true;
}

bool write(QSqlDatabase& db, const KFractions& fractions, QString* error) {
  QSqlQuery q(db);
  // Fills the message only when it is still empty, so the caller should pass in an empty string.
  auto fail = [&] {
    if (error && error->isEmpty()) *error = q.lastError().text();
    return false;
  };
  // The old rows go first, so a scale missing from the new fractions does not keep its former
  // value.
  if (!q.exec(tableSql()) || !q.exec(QStringLiteral("DELETE FROM %1").arg(Db::quoteIdent(kTable)))) return fail();
  q.prepare(QStringLiteral("INSERT INTO %1 (\"type\", \"fraction\") VALUES (?, ?)").arg(Db::quoteIdent(kTable)));
  const QStringList types = FactorOrder::typeStrings();
  for (int i = 0; i < 14; ++i) {
    // Zeros are not stored; read() starts from all zeros, so an absent row means the same.
    if (fractions.thousandths[size_t(i)] == 0) continue;
    q.addBindValue(types[i]);
    q.addBindValue(fractions.thousandths[size_t(i)] / 1000.0);
    if (!q.exec()) return fail();
  }
  // The flag is written in both cases, so that a "1" from an earlier set does not outlive it.
  return Schema::setMeta(db, kFlagKey, fractions.normsCorrected ? QStringLiteral("1") : QStringLiteral("0"), error);
}

}  // namespace KFractionsFile
