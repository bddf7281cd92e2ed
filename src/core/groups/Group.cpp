// Reading a group: one pass over the SELECT, the norms loaded once.
#include "core/groups/Group.h"

#include "core/base/FactorOrder.h"
#include "core/base/PersonalFields.h"
#include "core/records/StoredAnswers.h"
#include "core/records/StoredRecord.h"
#include "core/scoring/CodeType.h"
#include "core/scoring/KCorrection.h"
#include "core/scoring/Scoring.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/RowReader.h"
#include "core/store/Schema.h"

#include <QThread>
#include <algorithm>
#include <iterator>

namespace Groups {

bool buildSelection(const Selection& s, QString* sql, QVariantList* binds, QString* error) {
  if (!s.from.isValid() || !s.to.isValid()) {
    if (error) *error = QStringLiteral("请给出团体的起止日期。");
    return false;
  }
  if (s.from > s.to) {
    if (error)
      *error =
          QStringLiteral("起始日期 %1 晚于结束日期 %2。").arg(s.from.toString(Qt::ISODate), s.to.toString(Qt::ISODate));
    return false;
  }
  const QString sex = s.sex.trimmed();
  if (!sex.isEmpty() && sex != QStringLiteral("男") && sex != QStringLiteral("女")) {
    if (error) *error = QStringLiteral("性别应为“男”或“女”，不是“%1”。").arg(sex);
    return false;
  }
  *sql = QStringLiteral("SELECT * FROM \"user\" WHERE \"测试日期\" BETWEEN ? AND ?");
  binds->clear();
  *binds << s.from.toString(Qt::ISODate) << s.to.toString(Qt::ISODate);
  if (!s.source.trimmed().isEmpty()) {
    *sql += QStringLiteral(" AND trim(\"来源\") = ?");
    *binds << s.source.trimmed();
  }
  if (!sex.isEmpty()) {
    // Not through the index of sex: half the archive has each sex, and the file's engine, which
    // keeps no figures of the data, would take it over the index of dates.
    *sql += QStringLiteral(" AND \"性别\" || '' = ?");
    *binds << sex;
  }
  // No order here: load() reads the members in stored order (by serial number) whatever the SELECT.
  return true;
}

QString describe(const Selection& s) {
  QString text = s.from.toString(Qt::ISODate) + QStringLiteral(" 至 ") + s.to.toString(Qt::ISODate);
  if (!s.source.trimmed().isEmpty()) text += QStringLiteral("，来源：") + s.source.trimmed();
  if (!s.sex.trimmed().isEmpty()) text += QStringLiteral("，性别：") + s.sex.trimmed();
  return text;
}

bool load(const QString& sql, const QVariantList& binds, std::vector<Member>* members, QString* error) {
  members->clear();
  CurrentTestRecord scratch;
  if (!Scoring::LoadAllNorms(scratch, error)) return false;
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours, error);
  if (!db.isValid()) return false;
  const KFractions fractions = KCorrection::loadFractions();
  // Only what a member shows and is scored from: serial number, five personal data, the raw scores,
  // and the kept answers, whose open items the report counts.
  enum { kId, kName, kSex, kAge, kDate, kSource, kFirstScore, kAnswers = kFirstScore + FactorOrder::kFactors };
  QStringList columns{QStringLiteral("ID")};
  for (int f : {0, 1, 2, 6, 7}) columns << PersonalFields::column(f);
  columns << FactorOrder::typeStrings();
  Rows::Options options;
  options.joinedTable = Db::findTable(db, Schema::kAnswersTable);
  if (!options.joinedTable.isEmpty()) options.joinedColumns = QStringList{QStringLiteral("answers")};
  // The records are read and scored in parts on every core; each part keeps its members and its
  // first fault, and the parts put together in order are the members in stored order.
  struct Part {
    std::vector<Member> members;
    QString fault;
  };
  std::vector<Part> parts(static_cast<size_t>(std::max(1, QThread::idealThreadCount())));
  QString why;
  const bool read = Rows::readParts(
      db, columns, {sql, binds}, int(parts.size()),
      [&](int index, const Rows::Row& row) {
        Part& part = parts[size_t(index)];
        if (!part.fault.isEmpty()) return;
        Member m;
        m.id = int(row.number(kId).value_or(0));
        m.name = row.text(kName);
        m.setSex(row.text(kSex));
        const std::optional<double> age = row.number(kAge);
        m.age = StoredRecord::shownNumber(age, row.text(kAge));
        m.ageYears = age.value_or(0);
        m.date = StoredRecord::shownDate(row.text(kDate));
        m.source = row.text(kSource);
        for (int k = 0; k < FactorOrder::kFactors; ++k)
          m.raw[k] = StoredRecord::shownScore(row.number(kFirstScore + k));
        const Scoring::Sex sex = Scoring::sexOf(m.sex);
        const Scoring::TFault tFault =
            KCorrection::shownTScores(sex, m.raw, scratch.norm_us, scratch.norm_cn, fractions, m.t_us, m.t_cn);
        if (tFault) {
          part.fault = QStringLiteral("序号 %1 的记录无法计算 T 分：%2").arg(m.id).arg(tFault.message());
          return;
        }
        // A record without answers, or with answers its report cannot read, counts none open.
        if (row.size() > kAnswers && !row.isNull(kAnswers)) {
          const QByteArray answers = row.text(kAnswers).toLatin1();
          if (StoredAnswers::wellFormed(answers)) m.unanswered = int16_t(answers.count('0'));
        }
        m.valid = Scoring::IsValidProtocol(m.raw, m.t_cn, m.unanswered);
        if (sex != Scoring::Sex::Other) m.codeType = CodeTypes::CodeType(CodeTypes::toDisplay(m.t_cn, m.female()));
        part.members.push_back(std::move(m));
      },
      &why, options);
  for (const Part& part : parts)
    if (!part.fault.isEmpty()) {
      if (error) *error = part.fault;
      return false;
    }
  if (!read) {
    if (error) *error = QStringLiteral("读取团体记录失败。\n%1").arg(why);
    return false;
  }
  // Read as one part (the server's reader, or the file on one connection): those are the members.
  if (std::all_of(parts.begin() + 1, parts.end(), [](const Part& part) { return part.members.empty(); })) {
    members->swap(parts.front().members);
    return true;
  }
  size_t total = 0;
  for (const Part& part : parts) total += part.members.size();
  members->reserve(total);
  // Each part given up as soon as it is moved, so that the members are not held twice.
  for (Part& part : parts) {
    std::move(part.members.begin(), part.members.end(), std::back_inserter(*members));
    std::vector<Member>().swap(part.members);
  }
  return true;
}

}  // namespace Groups
