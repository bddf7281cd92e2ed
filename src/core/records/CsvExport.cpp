// CSV writing with T-scores recomputed from the norms, one pass over the query.
#include "core/records/CsvExport.h"

#include "core/base/FactorOrder.h"
#include "core/scoring/Scoring.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"

#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace CsvExport {
QString field(const QString& s) {
  if (!s.contains(QLatin1Char(',')) && !s.contains(QLatin1Char('"')) && !s.contains(QLatin1Char('\n')) &&
      !s.contains(QLatin1Char('\r')))
    return s;
  QString q = s;
  q.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + q + QLatin1Char('"');
}

namespace {
QString cellText(const QVariant& v) {
  if (v.isNull()) return {};
  if (v.typeId() == QMetaType::Double) return QString::number(v.toDouble(), 'g', 15);
  return v.toString();
}
}  // namespace

bool write(const QString& path, const QString& select, const QVariantList& bindings, int* rows, QString* error) {
  *rows = 0;
  CurrentTestRecord scratch;
  if (!Scoring::LoadAllNorms(scratch, error)) return false;
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours, error);
  if (!db.isValid()) return false;
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(select);
  for (const QVariant& v : bindings) q.addBindValue(v);
  if (!q.exec()) {
    *error = QStringLiteral("查询记录失败：%1").arg(q.lastError().text());
    return false;
  }
  const QSqlRecord rec = q.record();
  const QStringList factors = FactorOrder::typeStrings();
  QList<int> rawColumn;
  for (const QString& f : factors) rawColumn << rec.indexOf(f);
  const int sexColumn = rec.indexOf(QStringLiteral("性别"));

  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    *error = QStringLiteral("无法写入文件 %1。").arg(path);
    return false;
  }
  QStringList header;
  for (int i = 0; i < rec.count(); ++i) header << field(rec.fieldName(i));
  for (const QString& f : factors) header << field(QStringLiteral("美国常模T分_") + f);
  for (const QString& f : factors) header << field(QStringLiteral("中国常模T分_") + f);
  QByteArray out("\xEF\xBB\xBF");
  out += header.join(QLatin1Char(',')).toUtf8() + "\r\n";
  while (q.next()) {
    QStringList fields;
    for (int i = 0; i < rec.count(); ++i) fields << field(cellText(q.value(i)));
    scratch.sex = sexColumn >= 0 ? q.value(sexColumn).toString() : QString();
    for (int k = 0; k < FactorOrder::kFactors; ++k)
      scratch.raw[k] = rawColumn[k] >= 0 ? int16_t(q.value(rawColumn[k]).toInt()) : 0;
    scratch.t_us.fill(0);
    scratch.t_cn.fill(0);
    if (!Scoring::ComputeTScores(scratch, error)) return false;
    for (int16_t t : scratch.t_us) fields << QString::number(t);
    for (int16_t t : scratch.t_cn) fields << QString::number(t);
    out += fields.join(QLatin1Char(',')).toUtf8() + "\r\n";
    ++*rows;
    if (out.size() > (1 << 20)) {
      file.write(out);
      out.clear();
    }
  }
  file.write(out);
  if (!file.commit()) {
    *error = QStringLiteral("无法写入文件 %1。").arg(path);
    *rows = 0;
    return false;
  }
  return true;
}

}  // namespace CsvExport
