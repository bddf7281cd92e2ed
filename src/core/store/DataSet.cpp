// Reading the data-set text sources and building the two database files from them.
#include "core/store/DataSet.h"

#include "core/base/FactorOrder.h"
#include "core/base/TScore.h"
#include "core/store/Database.h"
#include "core/store/FolderSwitch.h"
#include "core/store/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <tuple>

namespace DataSetFiles {
namespace {

struct Lines {
  QStringList rows;  // without the header
  bool ok = false;
};

// The file's text; a file that is neither UTF-8 nor GBK is a fault at its first line that is not UTF-8.
std::optional<QString> readText(const QByteArray& bytes, const QString& file, DataSet* set, QStringList* faults) {
  Decoded d = decode(bytes);
  if (d.encoding.isEmpty()) {
    faults->append(QStringLiteral("%1，第 %2 行：既不是 UTF-8 也不是 GBK 编码的文字（请把文件存为 UTF-8）")
                       .arg(file)
                       .arg(d.badLine));
    return std::nullopt;
  }
  set->encodings.insert(file, d.encoding);
  return std::move(d.text);
}

Lines readTable(const SourceFiles& files, const QString& file, const QString& header, DataSet* set,
                QStringList* faults) {
  Lines out;
  const auto it = files.find(file);
  if (it == files.end()) {
    faults->append(QStringLiteral("%1：无法读取文件").arg(file));
    return out;
  }
  const std::optional<QString> text = readText(*it, file, set, faults);
  if (!text) return out;
  QStringList lines = text->split(QLatin1Char('\n'));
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

// A whole number written with digits only (spaces around it aside): no sign, no NUL, no other text.
bool toInt(const QString& s, int* v) {
  const QString t = s.trimmed();
  if (t.isEmpty() || t.size() > 9) return false;
  for (QChar c : t)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  *v = t.toInt();
  return true;
}

// A decimal number: digits with at most one point, a minus sign in front allowed; nothing else.
bool toNumber(const QString& s, double* v) {
  static const QRegularExpression number(QStringLiteral("^-?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)$"));
  const QString t = s.trimmed();
  if (!number.match(t).hasMatch()) return false;
  bool ok = false;
  *v = t.toDouble(&ok);
  return ok;
}

// The highest raw score each factor can reach with this key: one point for every item a row names.
std::array<int, 14> scaleLengths(const QList<KeyRow>& key) {
  std::array<int, 14> length{};
  const QStringList& order = FactorOrder::typeStrings();
  for (const KeyRow& r : key) {
    const int f = int(order.indexOf(r.type));
    if (f < 0) continue;
    for (int n : {r.yes, r.no})
      if (n >= 1 && n <= 399) ++length[size_t(f)];
  }
  return length;
}

// What is wrong with one mean and standard deviation for a factor whose raw scores run from 0 to
// length, judged with the single-precision values and the arithmetic scoring uses; "" when sound.
QString normFault(double mean, double sd, int length) {
  const float m = static_cast<float>(mean), d = static_cast<float>(sd);
  if (!std::isfinite(m)) return QStringLiteral("平均数 %1 超出范围").arg(mean);
  if (!std::isfinite(d)) return QStringLiteral("标准差 %1 超出范围").arg(sd);
  if (!(d > 0.0f)) return QStringLiteral("标准差必须大于 0");
  for (int raw = 0; raw <= length; ++raw)
    if (!Scoring::RoundToInt16(Scoring::TScore(int16_t(raw), m, d)))
      return QStringLiteral("原始分 %1 的 T 分超出 -32768 到 32767 的范围（平均数 %2，标准差 %3）")
          .arg(raw)
          .arg(mean)
          .arg(sd);
  return {};
}

void readNorms(const SourceFiles& files, const QString& file, const std::array<int, 14>& lengths,
               QList<NormValues>* norms, DataSet* set, QStringList* faults) {
  const Lines t = readTable(files, file, QStringLiteral("type\tm_female\tsd_female\tm_male\tsd_male"), set, faults);
  if (!t.ok) return;
  const QStringList order = FactorOrder::typeStrings();
  if (t.rows.size() != FactorOrder::kFactors)
    faults->append(
        QStringLiteral("%1：应有 %3 行常模，实有 %2 行").arg(file).arg(t.rows.size()).arg(FactorOrder::kFactors));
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
      if (!toNumber(f[k + 1], &v[k])) {
        faults->append(where + QStringLiteral("“%1”不是数字").arg(f[k + 1]));
        good = false;
      }
    }
    if (!good) continue;
    const int length = i < 14 ? lengths[size_t(i)] : 0;
    for (const auto& [sex, m, sd] :
         {std::tuple{QStringLiteral("女性"), v[0], v[1]}, std::tuple{QStringLiteral("男性"), v[2], v[3]}})
      if (const QString why = normFault(m, sd, length); !why.isEmpty())
        faults->append(where + QStringLiteral("%1（%2常模）").arg(why, sex));
    norms->append({v[0], v[1], v[2], v[3]});
  }
}
}  // namespace

Decoded decode(const QByteArray& bytes) {
  Decoded out;
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  out.text = utf8.decode(bytes);
  if (!utf8.hasError()) {
    if (out.text.startsWith(QChar(0xFEFF))) out.text.remove(0, 1);
    out.encoding = QStringLiteral("UTF-8");
    return out;
  }
  QStringDecoder gbk("GBK", QStringDecoder::Flag::Stateless);
  QString asGbk = gbk.decode(bytes);
  if (gbk.isValid() && !gbk.hasError() && !asGbk.contains(QChar::ReplacementCharacter)) {
    out.text = std::move(asGbk);
    out.encoding = QStringLiteral("GBK");
    return out;
  }
  // Neither: the first line that is not UTF-8 is where to look.
  const QList<QByteArray> lines = bytes.split('\n');
  for (qsizetype i = 0; i < lines.size(); ++i) {
    QStringDecoder line(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString unused = line.decode(lines[i]);
    if (line.hasError()) {
      out.badLine = int(i + 1);
      break;
    }
  }
  return out;
}

QString decodeText(const QByteArray& bytes) { return decode(bytes).text; }

QString encodingsText(const DataSet& set) {
  QStringList gbk;
  for (auto it = set.encodings.cbegin(); it != set.encodings.cend(); ++it)
    if (it.value() == QLatin1String("GBK")) gbk << it.key();
  if (gbk.isEmpty()) return QStringLiteral("各文件均按 UTF-8 编码读取。");
  if (gbk.size() == set.encodings.size()) return QStringLiteral("各文件均按 GBK 编码读取。");
  gbk.sort();
  return QStringLiteral("%1 按 GBK 编码读取，其余文件按 UTF-8 编码读取。").arg(gbk.join(QStringLiteral("、")));
}

bool load(const QString& dir, DataSet* set, QStringList* faults) {
  SourceFiles files;
  for (const QString& name : fileNames()) {
    QFile f(QDir(dir).filePath(name));
    if (f.open(QIODevice::ReadOnly)) files.insert(name, f.readAll());
  }
  // The K-correction file is the one a set may leave out.
  QFile k(QDir(dir).filePath(QStringLiteral("kcorrection.tsv")));
  const bool unreadable = k.exists() && !k.open(QIODevice::ReadOnly);
  if (k.isOpen()) files.insert(QStringLiteral("kcorrection.tsv"), k.readAll());
  const bool parsed = parse(files, set, faults);
  if (unreadable) faults->append(QStringLiteral("kcorrection.tsv：无法读取文件"));
  return parsed && !unreadable;
}

const QStringList& fileNames() {
  static const QStringList names{QStringLiteral("items.tsv"), QStringLiteral("key.tsv"), QStringLiteral("tfen.tsv"),
                                 QStringLiteral("chtfen.tsv"), QStringLiteral("data")};
  return names;
}

bool parse(const SourceFiles& files, DataSet* set, QStringList* faults) {
  const int before = faults->size();
  *set = DataSet();

  const Lines items = readTable(files, QStringLiteral("items.tsv"), QStringLiteral("ID\tQuestion"), set, faults);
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

  const Lines key = readTable(files, QStringLiteral("key.tsv"), QStringLiteral("type\tyes\tno"), set, faults);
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
    // A factor without a single row would be scored 0 for everybody.
    for (const QString& type : order)
      if (std::none_of(set->key.begin(), set->key.end(), [&](const KeyRow& r) { return r.type == type; }))
        faults->append(QStringLiteral("key.tsv：因子 %1 没有任何计分行").arg(type));
  }

  const std::array<int, 14> lengths = scaleLengths(set->key);
  readNorms(files, QStringLiteral("tfen.tsv"), lengths, &set->tfen, set, faults);
  readNorms(files, QStringLiteral("chtfen.tsv"), lengths, &set->chtfen, set, faults);

  const auto fractions = files.find(QStringLiteral("kcorrection.tsv"));
  if (fractions != files.end())
    if (const auto text = readText(*fractions, QStringLiteral("kcorrection.tsv"), set, faults))
      KFractionsFile::parse(*text, &set->kfractions, faults);

  const auto analysis = files.find(QStringLiteral("data"));
  if (analysis == files.end()) {
    faults->append(QStringLiteral("data：无法读取分析文本文件"));
  } else {
    set->analysisFile = *analysis;
    if (const auto text = readText(set->analysisFile, QStringLiteral("data"), set, faults)) {
      QStringList lines = text->split(QLatin1Char('\n'));
      while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
      if (lines.size() != 45) faults->append(QStringLiteral("data：应有 45 行分析文本，实有 %1 行").arg(lines.size()));
    }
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
    // In factor order: the rowid in a file, the position column on the server number them so.
    q.prepare(
        QStringLiteral("INSERT INTO %1 (\"m_female\", \"sd_female\", \"m_male\", \"sd_male\") VALUES (?, ?, ?, ?)")
            .arg(Db::quoteIdent(table)));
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
        return Schema::setMeta(db, QStringLiteral("dataset"), datasetName, err) &&
               Schema::setMeta(db, Schema::kStampKey, stamp, err) &&
               Schema::setMeta(db, Schema::kAnalysisDigestKey, Schema::analysisDigest(set.analysisFile), err);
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
