// Columns, kinds and values of the research exports, one pass over the query at a time.
#include "core/records/ExportTable.h"

#include "core/base/FactorOrder.h"
#include "core/base/PersonalFields.h"
#include "core/scoring/Scoring.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/Schema.h"

#include <QDate>
#include <QSet>
#include <QSqlError>
#include <QSqlRecord>

namespace ExportTable {
namespace {
// Variable names of the stored columns; anything else is spelled in ASCII from its name.
const std::pair<const char*, const char*> kKeys[] = {
    {"ID", "ID"},           {"姓名", "name"},   {"性别", "sex"},    {"年龄", "age"},     {"文化", "education"},
    {"职业", "occupation"}, {"民族", "nation"}, {"来源", "source"}, {"地址", "address"}, {"测试日期", "test_date"}};

QString asciiKey(const QString& name) {
  for (const auto& [stored, key] : kKeys)
    if (name == QString::fromUtf8(stored)) return QLatin1String(key);
  QString out;
  for (const QChar c : name)
    out += (c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('_'))) ? c : QLatin1Char('_');
  if (out.isEmpty() || !out.at(0).isLetter()) out.prepend(QLatin1Char('V'));
  return out.left(60);
}

Kind kindOf(const QString& declared) {
  const QString k = declared.toUpper();
  if (k == QLatin1String("INTEGER") || k == QLatin1String("SMALLINT")) return Kind::Integer;
  if (k == QLatin1String("DOUBLE")) return Kind::Real;
  if (k == QLatin1String("DATE")) return Kind::Date;
  return Kind::Text;
}

QVariant asKind(const QVariant& v, Kind kind) {
  if (v.isNull()) return {};
  if (kind == Kind::Text) return v.toString().isEmpty() ? QVariant() : QVariant(v.toString());
  const QString text = v.toString().trimmed();
  if (text.isEmpty()) return {};
  bool ok = false;
  switch (kind) {
    case Kind::Integer: {
      const qlonglong n = text.toLongLong(&ok);
      if (ok) return n;
      break;
    }
    case Kind::Real: {
      const double d = text.toDouble(&ok);
      if (ok) return d;
      break;
    }
    case Kind::Date: {
      const QDate d = QDate::fromString(text, Qt::ISODate);
      if (d.isValid()) return d;
      break;
    }
    case Kind::Text:
      break;
  }
  return v.toString();
}
}  // namespace

bool Reader::open(const QString& select, const QVariantList& bindings, QString* error, bool pseudonymise) {
  select_ = select;
  bindings_ = bindings;
  if (!Scoring::LoadAllNorms(scratch_, error)) return false;
  // Everything else is read first: the server's driver streams a forward-only result, and another
  // statement on the connection while it is open would cut it off.
  fractions_ = KCorrection::loadFractions();
  if (!rewind(error)) return false;
  const QSqlRecord rec = query_.record();
  queryColumn_.clear();
  for (int i = 0; i < rec.count(); ++i)
    if (!pseudonymise || !PersonalFields::identifying(rec.fieldName(i))) queryColumn_ << i;
  stored_ = int(queryColumn_.size());
  columns_.clear();
  QSet<QString> used;
  auto add = [&](Column c) {
    const QString base = c.key;
    for (int n = 2; used.contains(c.key.toLower()); ++n) c.key = base + QLatin1Char('_') + QString::number(n);
    used.insert(c.key.toLower());
    columns_ << c;
  };
  const QList<Schema::Column>& schema = Schema::userColumns();
  for (int i : queryColumn_) {
    Column c;
    c.title = rec.fieldName(i);
    c.key = asciiKey(c.title);
    for (const Schema::Column& s : schema)
      if (s.name.compare(c.title, Qt::CaseInsensitive) == 0) c.kind = kindOf(s.kind);
    c.sex = c.title == QStringLiteral("性别");
    if (const qsizetype f = FactorOrder::typeStrings().indexOf(c.title); f >= 0)
      c.label = FactorOrder::scaleTitles()[f];
    add(c);
  }
  const QStringList factors = FactorOrder::typeStrings();
  for (const auto& [title, key] : {std::pair{QStringLiteral("美国常模T分_"), QStringLiteral("T_US_")},
                                   std::pair{QStringLiteral("中国常模T分_"), QStringLiteral("T_CN_")}})
    for (const QString& f : factors) add({title + f, key + asciiKey(f), Kind::Integer, false, {}});
  corrected_.clear();
  for (int f = 0; f < FactorOrder::kFactors; ++f)
    if (fractions_.thousandths[size_t(f)] != 0) corrected_ << f;
  for (const auto& [title, key] : {std::pair{QStringLiteral("K校正原始分_"), QStringLiteral("RAW_K_")},
                                   std::pair{QStringLiteral("K校正美国常模T分_"), QStringLiteral("T_US_K_")},
                                   std::pair{QStringLiteral("K校正中国常模T分_"), QStringLiteral("T_CN_K_")}})
    for (int f : corrected_) add({title + factors[f], key + asciiKey(factors[f]), Kind::Integer, false, {}});
  localFirst_ = -1;
  local_.reset();
  if (const QString name = LocalNorms::chosen(); !name.isEmpty()) {
    // Cells stay empty where the set has no norms for the record's sex, or the set no longer exists.
    local_ = LocalNorms::find(name);
    localFirst_ = int(columns_.size());
    for (const QString& f : factors)
      add({QStringLiteral("本地常模T分_") + f, QStringLiteral("T_LOC_") + asciiKey(f), Kind::Integer, false, {}});
  }
  rawColumn_.clear();
  for (const QString& f : factors) rawColumn_ << rec.indexOf(f);
  sexColumn_ = rec.indexOf(QStringLiteral("性别"));
  return true;
}

bool Reader::rewind(QString* error) {
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours, error);
  if (!db.isValid()) return false;
  query_ = QSqlQuery(db);
  query_.setForwardOnly(true);
  query_.prepare(select_);
  for (const QVariant& v : bindings_) query_.addBindValue(v);
  if (!query_.exec()) {
    if (error) *error = QStringLiteral("查询记录失败：%1").arg(Db::describe(query_.lastError()));
    return false;
  }
  return true;
}

bool Reader::next(QString* error) {
  if (!query_.next()) {
    // A read that stops at a damaged page looks like the end of the table unless the query is asked.
    if (query_.lastError().isValid() && error)
      *error =
          QStringLiteral("读取%1 时出错：%2")
              .arg(Db::storeName(Db::open(DataFolder::recordsDb(), Db::Kind::Ours)), Db::describe(query_.lastError()));
    return false;
  }
  scratch_.sex = sexColumn_ >= 0 ? query_.value(sexColumn_).toString() : QString();
  normed_ = Scoring::sexOf(scratch_.sex) != Scoring::Sex::Other;
  for (int k = 0; k < FactorOrder::kFactors; ++k)
    scratch_.raw[k] = rawColumn_[k] >= 0 ? int16_t(query_.value(rawColumn_[k]).toInt()) : 0;
  scratch_.t_us.fill(0);
  scratch_.t_cn.fill(0);
  if (!Scoring::ComputeTScores(scratch_, error)) {
    if (error && error->isEmpty()) *error = QStringLiteral("T 分计算失败。");
    return false;
  }
  if (!corrected_.isEmpty() && !KCorrection::score(scratch_, fractions_, &k_, error)) {
    if (error && error->isEmpty()) *error = QStringLiteral("K 校正分计算失败。");
    return false;
  }
  localHasT_ = false;
  if (local_) {
    const Scoring::Sex sex = Scoring::sexOf(scratch_.sex);
    if ((sex == Scoring::Sex::Male && local_->male) || (sex == Scoring::Sex::Female && local_->female)) {
      Scores unused{};
      const Scoring::TFault fault =
          Scoring::tScoresFromNorms(sex, scratch_.raw, local_->norms, local_->norms, t_local_, unused);
      if (fault) {
        if (error) *error = fault.message();
        return false;
      }
      localHasT_ = true;
    }
  }
  return true;
}

QVariant Reader::plain(int column) const {
  if (column < stored_) return query_.value(queryColumn_[column]);
  if (localFirst_ >= 0 && column >= localFirst_)
    return localHasT_ ? QVariant(int(t_local_[size_t(column - localFirst_)])) : QVariant();
  const int t = column - stored_;
  if (t < 2 * FactorOrder::kFactors)
    return int(t < FactorOrder::kFactors ? scratch_.t_us[t] : scratch_.t_cn[t - FactorOrder::kFactors]);
  // The K-corrected columns: raw, US T, Chinese T, each over the factors that take K.
  const int kc = t - 2 * FactorOrder::kFactors;
  const int f = corrected_.value(kc % int(qMax<qsizetype>(1, corrected_.size())));
  const Scores* which[3] = {&k_.raw, &k_.t_us, &k_.t_cn};
  return int((*which[qMin(2, kc / int(qMax<qsizetype>(1, corrected_.size())))])[size_t(f)]);
}

QVariant Reader::typed(int column) const {
  if (column < stored_) return asKind(query_.value(queryColumn_[column]), columns_[column].kind);
  if (localFirst_ >= 0 && column >= localFirst_) {
    const int k = column - localFirst_;
    if (!localHasT_ || rawColumn_[k] < 0 || asKind(query_.value(rawColumn_[k]), Kind::Integer).isNull()) return {};
    return qlonglong(t_local_[size_t(k)]);
  }
  const int t = column - stored_;
  int k = t % FactorOrder::kFactors;
  bool needsNorms = true;
  if (t >= 2 * FactorOrder::kFactors) {
    const int kc = t - 2 * FactorOrder::kFactors;
    k = corrected_.value(kc % int(qMax<qsizetype>(1, corrected_.size())));
    needsNorms = kc >= corrected_.size();  // the corrected raw score stands without norms
  }
  if ((needsNorms && !normed_) || rawColumn_[k] < 0 || asKind(query_.value(rawColumn_[k]), Kind::Integer).isNull())
    return {};
  return qlonglong(plain(column).toInt());
}

QString dataSetName() {
  return DataFolder::demoDataSet() ? QStringLiteral("演示数据集（本程序自带，非正式量表材料，仅供演示）")
                                   : QStringLiteral("授权数据集（本机导入的正式量表材料）");
}

QString normsText() {
  return QStringLiteral(
      "T 分由原始分按记录的性别计算：美国常模取常模表 Tfen，中国常模取常模表 chTfen；"
      "性别不是“男”或“女”、或原始分为空时不计 T 分。");
}

}  // namespace ExportTable
