// Reading a group: one pass over the SELECT, the norms loaded once.
#include "core/groups/Group.h"

#include "core/base/PersonalFields.h"
#include "core/records/StoredRecord.h"
#include "core/scoring/CodeType.h"
#include "core/scoring/Scoring.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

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
    *sql += QStringLiteral(" AND \"性别\" = ?");
    *binds << sex;
  }
  // In the order of the date index; load() puts the members in stored order (sorting them here
  // would make the engine sort whole rows).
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
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(sql);
  for (const QVariant& v : binds) q.addBindValue(v);
  if (!q.exec()) {
    if (error) *error = QStringLiteral("读取团体记录失败。\n%1").arg(q.lastError().text());
    return false;
  }
  while (q.next()) {
    StoredRecord::read(q, scratch);
    Member m;
    m.id = q.value(0).toInt();
    m.name = scratch.name;
    m.setSex(scratch.sex);
    m.age = scratch.age;
    m.ageYears = q.value(PersonalFields::kFields[2].userPosition).toDouble();
    m.date = scratch.test_date;
    m.source = scratch.source;
    m.raw = scratch.raw;
    const Scoring::Sex sex = Scoring::sexOf(m.sex);
    const Scoring::TFault fault =
        Scoring::tScoresFromNorms(sex, m.raw, scratch.norm_us, scratch.norm_cn, m.t_us, m.t_cn);
    if (fault) {
      if (error) *error = QStringLiteral("序号 %1 的记录无法计算 T 分：%2").arg(m.id).arg(fault.message());
      return false;
    }
    m.valid = Scoring::IsValidProtocol(m.raw, m.t_cn, 0);
    if (sex != Scoring::Sex::Other) m.codeType = CodeTypes::CodeType(CodeTypes::toDisplay(m.t_cn, m.female()));
    members->push_back(std::move(m));
  }
  std::stable_sort(members->begin(), members->end(), [](const Member& a, const Member& b) { return a.id < b.id; });
  if (q.lastError().isValid()) {
    if (error) *error = QStringLiteral("读取团体记录时出错，记录可能不完整。\n%1").arg(q.lastError().text());
    members->clear();
    return false;
  }
  return true;
}

}  // namespace Groups
