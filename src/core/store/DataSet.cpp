// Reading the data-set text sources and building the two database files from them.
#include "core/store/DataSet.h"

#include "core/base/FactorOrder.h"
#include "core/store/Database.h"
#include "core/store/FolderSwitch.h"
#include "core/store/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>
#include <functional>

namespace DataSetFiles {
namespace {

struct Lines {
  QStringList rows;  // without the header
  bool ok = false;
};

Lines readTable(const QString& dir, const QString& file, const QString& header, QStringList* faults) {
  Lines out;
  QFile f(QDir(dir).filePath(file));
  if (!f.open(QIODevice::ReadOnly)) {
    faults->append(QStringLiteral("%1：无法读取文件").arg(file));
    return out;
  }
  QStringList lines = decodeText(f.readAll()).split(QLatin1Char('\n'));
  for (QString& l : lines)
    if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
  while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  if (lines.isEmpty() || lines.first().trimmed() != header) {
    faults->append(QStringLiteral("%1，第 1 行：表头应为 %2")
                       .arg(file, QString(header).replace(QLatin1Char('\t'), QLatin1Char(' '))));
    return out;
  }
  out.rows = lines.mid(1);
  out.ok = true;
  return out;
}

bool toInt(const QString& s, int* v) {
  bool ok = false;
  *v = s.trimmed().toInt(&ok);
  return ok;
}

void readNorms(const QString& dir, const QString& file, QList<NormValues>* norms, QStringList* faults) {
  const Lines t = readTable(dir, file, QStringLiteral("type\tm_female\tsd_female\tm_male\tsd_male"), faults);
  if (!t.ok) return;
  const QStringList order = FactorOrder::typeStrings();
  if (t.rows.size() != FactorOrder::kFactors)
    faults->append(QStringLiteral("%1：应有 %3 行常模，实有 %2 行").arg(file).arg(t.rows.size()).arg(FactorOrder::kFactors));
  for (int i = 0; i < t.rows.size(); ++i) {
    const QStringList f = t.rows[i].split(QLatin1Char('\t'));
    const QString where = QStringLiteral("%1，第 %2 行：").arg(file).arg(i + 2);
    if (f.size() != 5) {
      faults->append(where + QStringLiteral("应有 5 列"));
      continue;
    }
    if (i < FactorOrder::kFactors && f[0].trimmed() != order[i])
      faults->append(where + QStringLiteral("第 %1 行应为因子 %2").arg(i + 1).arg(order[i]));
    double v[4];
    bool good = true;
    for (int k = 0; k < 4; ++k) {
      bool ok = false;
      v[k] = f[k + 1].trimmed().toDouble(&ok);
      if (!ok) {
        faults->append(where + QStringLiteral("“%1”不是数字").arg(f[k + 1]));
        good = false;
      }
    }
    if (!good) continue;
    if (v[1] == 0 || v[3] == 0) faults->append(where + QStringLiteral("标准差不能为 0"));
    norms->append({v[0], v[1], v[2], v[3]});
  }
}
}  // namespace

QString decodeText(const QByteArray& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(bytes);
  if (!utf8.hasError()) {
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return text;
  }
  QStringDecoder gbk("GBK");
  return gbk.decode(bytes);
}

bool load(const QString& dir, DataSet* set, QStringList* faults) {
  const int before = faults->size();
  *set = DataSet();

  const Lines items = readTable(dir, QStringLiteral("items.tsv"), QStringLiteral("ID\tQuestion"), faults);
  if (items.ok) {
    if (items.rows.size() != 399)
      faults->append(QStringLiteral("items.tsv：应有 399 题，实有 %1 题").arg(items.rows.size()));
    for (int i = 0; i < items.rows.size(); ++i) {
      const QString& row = items.rows[i];
      const int tab = row.indexOf(QLatin1Char('\t'));
      int id = 0;
      const QString where = QStringLiteral("items.tsv，第 %1 行：").arg(i + 2);
      if (tab < 0 || !toInt(row.left(tab), &id) || id != i + 1) {
        faults->append(where + QStringLiteral("题号应为 %1").arg(i + 1));
        continue;
      }
      const QString text = row.mid(tab + 1).trimmed();
      if (text.isEmpty()) faults->append(where + QStringLiteral("题目内容为空"));
      set->items.append(text);
    }
  }

  const Lines key = readTable(dir, QStringLiteral("key.tsv"), QStringLiteral("type\tyes\tno"), faults);
  if (key.ok) {
    const QStringList order = FactorOrder::typeStrings();
    for (int i = 0; i < key.rows.size(); ++i) {
      const QStringList f = key.rows[i].split(QLatin1Char('\t'));
      const QString where = QStringLiteral("key.tsv，第 %1 行：").arg(i + 2);
      KeyRow r;
      if (f.size() != 3 || !toInt(f[1], &r.yes) || !toInt(f[2], &r.no)) {
        faults->append(where + QStringLiteral("应为 因子、是、否 三列，后两列为题号或 0"));
        continue;
      }
      r.type = f[0].trimmed();
      if (!order.contains(r.type)) faults->append(where + QStringLiteral("“%1”不是 14 个因子之一").arg(r.type));
      for (int n : {r.yes, r.no})
        if (n < 0 || n > 399) faults->append(where + QStringLiteral("题号 %1 不存在").arg(n));
      if (r.yes == 0 && r.no == 0) faults->append(where + QStringLiteral("没有指明任何题号"));
      set->key.append(r);
    }
  }

  readNorms(dir, QStringLiteral("tfen.tsv"), &set->tfen, faults);
  readNorms(dir, QStringLiteral("chtfen.tsv"), &set->chtfen, faults);

  QFile k(QDir(dir).filePath(QStringLiteral("kcorrection.tsv")));
  if (k.exists()) {
    if (!k.open(QIODevice::ReadOnly))
      faults->append(QStringLiteral("kcorrection.tsv：无法读取文件"));
    else
      KFractionsFile::parse(decodeText(k.readAll()), &set->kfractions, faults);
  }

  QFile a(QDir(dir).filePath(QStringLiteral("data")));
  if (!a.open(QIODevice::ReadOnly)) {
    faults->append(QStringLiteral("data：无法读取分析文本文件"));
  } else {
    set->analysisFile = a.readAll();
    QStringList lines = decodeText(set->analysisFile).split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
    if (lines.size() != 45) faults->append(QStringLiteral("data：应有 45 行分析文本，实有 %1 行").arg(lines.size()));
  }
  return faults->size() == before;
}

namespace {
// Builds a database file into path + ".new" with fill(), then renames it into place.
bool buildFile(const QString& path, const std::function<bool(QSqlDatabase&, QString*)>& fill, QString* error) {
  const QString tmp = path + QStringLiteral(".new");
  QFile::remove(tmp);
  bool ok = false;
  {
    QSqlDatabase db = Db::open(tmp, Db::Kind::Foreign, error, false);
    if (!db.isValid()) return false;
    ok = db.transaction() && fill(db, error) && db.commit();
    if (ok) QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode=WAL"));
  }
  Db::close(tmp);
  if (ok) ok = !QFileInfo::exists(path) && FolderSwitch::syncFile(tmp) && QFile::rename(tmp, path);
  if (!ok) {
    QFile::remove(tmp);
    if (error && error->isEmpty()) *error = QStringLiteral("无法写入 %1").arg(QFileInfo(path).fileName());
  }
  return ok;
}

bool failWith(const QSqlQuery& q, QString* error) {
  if (error && error->isEmpty()) *error = Db::describe(q.lastError());
  return false;
}
}  // namespace

bool writeItemsAndNorms(QSqlDatabase& db, const DataSet& set, QString* error) {
  QSqlQuery q(db);
  for (const char* table : {"Achievement", "Tfen", "chTfen"})
    if (!q.exec(QStringLiteral("DELETE FROM %1").arg(Db::quoteIdent(QLatin1String(table))))) return failWith(q, error);
  q.prepare(QStringLiteral("INSERT INTO \"Achievement\" (\"ID\", \"Question\", \"keys\") VALUES (?, ?, '')"));
  for (int i = 0; i < set.items.size(); ++i) {
    q.addBindValue(i + 1);
    q.addBindValue(set.items[i]);
    if (!q.exec()) return failWith(q, error);
  }
  for (const auto& [table, rows] :
       {std::pair{QStringLiteral("Tfen"), &set.tfen}, std::pair{QStringLiteral("chTfen"), &set.chtfen}}) {
    q.prepare(QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?, ?)").arg(Db::quoteIdent(table)));
    for (const NormValues& n : *rows) {
      for (double v : {n.m_female, n.sd_female, n.m_male, n.sd_male}) q.addBindValue(v);
      if (!q.exec()) return failWith(q, error);
    }
  }
  return KFractionsFile::write(db, set.kfractions, error);
}

bool buildRecordsDatabase(const DataSet& set, const QString& path, const QString& datasetName, const QString& stamp,
                          QString* error) {
  return buildFile(
      path,
      [&](QSqlDatabase& db, QString* err) {
        if (!Schema::createRecordsTables(db, err)) return false;
        if (!writeItemsAndNorms(db, set, err)) return false;
        return Schema::setMeta(db, QStringLiteral("dataset"), datasetName) &&
               Schema::setMeta(db, Schema::kStampKey, stamp);
      },
      error);
}

bool buildKeyDatabase(const QList<KeyRow>& key, const QString& path, const QString& stamp, QString* error) {
  return buildFile(
      path,
      [&](QSqlDatabase& db, QString* err) {
        if (!Schema::createKeyTables(db, err)) return false;
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO \"tab1\" (\"type\", \"yes\", \"no\") VALUES (?, ?, ?)"));
        for (const KeyRow& r : key) {
          q.addBindValue(r.type);
          q.addBindValue(r.yes);
          q.addBindValue(r.no);
          if (!q.exec()) return failWith(q, err);
        }
        return Schema::setMeta(db, Schema::kStampKey, stamp);
      },
      error);
}

bool buildDatabases(const DataSet& set, const QString& recordsPath, const QString& keyPath, const QString& datasetName,
                    QString* error) {
  const QString stamp = Schema::newStamp();
  if (!buildRecordsDatabase(set, recordsPath, datasetName, stamp, error)) return false;
  if (!buildKeyDatabase(set.key, keyPath, stamp, error)) {
    QFile::remove(recordsPath);
    return false;
  }
  return true;
}

}  // namespace DataSetFiles
