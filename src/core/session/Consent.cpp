// The notice, its versions and the agreement given to it.
#include "core/session/Consent.h"

#include "core/base/Clock.h"
#include "core/base/PersonalFields.h"
#include "core/base/Settings.h"
#include "core/session/PersonalData.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/Schema.h"
#include "core/store/Server.h"

#include <QCryptographicHash>
#include <QSqlQuery>

namespace Consent {

QString defaultNotice() {
  return QStringLiteral(
      "知情同意\n"
      "\n"
      "在开始答题之前，请了解以下事项：\n"
      "\n"
      "一、收集什么：您的姓名、性别、年龄、文化程度、职业、民族、测试日期、来源、地址，以及您对 399 "
      "道题目的回答和由此计算的分数。\n"
      "二、为什么收集：用于本次心理测评的计分和报告，帮助咨询师了解您的情况；经去除姓名和地址后，也可能用于统计。\n"
      "三、谁能看到：只有本机构经授权的咨询师和管理员能查看您的资料和报告；录入员看不到已存档案。\n"
      "四、保存多久：资料按本机构的保存期限保存，期满后删除，或去除姓名和地址后仅保留统计所需的数据。\n"
      "五、您的权利：您可以随时要求查看或取得自己资料的副本、更正错误的资料、删除自己的资料。\n"
      "六、向谁询问：如有疑问或要求，请联系本机构的工作人员或负责资料保护的人员。\n"
      "\n"
      "不满 14 周岁的受试者，须由监护人同意。\n"
      "选择“同意”表示您已阅读并同意以上内容；选择“不同意”将结束本次测试，不保存任何资料。");
}

namespace {
QString textKey() { return Settings::name(Settings::Key::ConsentNotice); }
QString versionKey() { return Settings::name(Settings::Key::ConsentNoticeVersion); }

// What a store without a notice of its own shows: the settings file's, else the default.
Notice fromSettings() {
  Notice n;
  n.text = Settings::text(Settings::Key::ConsentNotice);
  if (n.text.trimmed().isEmpty()) n.text = defaultNotice();
  bool ok = false;
  const int v = Settings::text(Settings::Key::ConsentNoticeVersion).toInt(&ok);
  n.version = ok && v > 0 ? v : 1;
  return n;
}

// The store's notice; with lock, its version row is held until the caller's transaction ends.
std::optional<Notice> fromStore(const QSqlDatabase& db, bool lock = false) {
  if (Db::findTable(db, QStringLiteral("mmpi_meta")).isEmpty()) return std::nullopt;
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(QStringLiteral("SELECT \"key\", \"value\" FROM \"mmpi_meta\" WHERE \"key\" IN (?, ?)%1")
                .arg(lock && Db::isServer(db) ? QStringLiteral(" FOR UPDATE") : QString()));
  q.addBindValue(textKey());
  q.addBindValue(versionKey());
  if (!q.exec()) return std::nullopt;
  QString text, version;
  while (q.next()) (q.value(0).toString() == textKey() ? text : version) = q.value(1).toString();
  bool ok = false;
  const int v = version.toInt(&ok);
  if (!ok || v < 1) return std::nullopt;
  return Notice{text.trimmed().isEmpty() ? defaultNotice() : text, v};
}

}  // namespace

QString noticeTextKey() { return textKey(); }
QString noticeVersionKey() { return versionKey(); }
Notice settingsNotice() { return fromSettings(); }
std::optional<Notice> storedNotice(const QSqlDatabase& db, bool lock) { return fromStore(db, lock); }

Notice notice() {
  const QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  if (db.isValid())
    if (const std::optional<Notice> n = fromStore(db)) return *n;
  return fromSettings();
}

QString noticeText() { return notice().text; }

int noticeVersion() { return notice().version; }

QString digest(const QString& text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString wayKey(Way way) {
  switch (way) {
    case Way::Subject:
      return QStringLiteral("subject");
    case Way::Guardian:
      return QStringLiteral("guardian");
    case Way::Paper:
      return QStringLiteral("paper");
  }
  return {};
}

std::optional<Way> wayFromKey(const QString& key) {
  for (Way w : {Way::Subject, Way::Guardian, Way::Paper})
    if (wayKey(w) == key) return w;
  return std::nullopt;
}

Agreement agreeNow(Way way, const QString& guardianName, const QString& guardianRelation) {
  return agreeTo(notice(), way, guardianName, guardianRelation);
}

Agreement agreeTo(const Notice& n, Way way, const QString& guardianName, const QString& guardianRelation) {
  Agreement a;
  a.at = Clock::now();
  a.noticeVersion = n.version;
  a.noticeDigest = digest(n.text);
  a.way = way;
  a.guardianName = guardianName.trimmed();
  a.guardianRelation = guardianRelation.trimmed();
  a.workstation = Server::workstation();
  return a;
}

bool guardianNeeded(const QString& ageText) {
  bool ok = false;
  const double age = PersonalData::leadingNumber(ageText).toDouble(&ok);
  return ok && age > 0 && age < kGuardianAge;
}

QString guardianFault(const QString& name, const QString& relation) {
  if (name.trimmed().isEmpty()) return QStringLiteral("请填写监护人的姓名。");
  if (relation.trimmed().isEmpty()) return QStringLiteral("请填写监护人与受试者的关系。");
  // The guardian's particulars are kept as a name is: no control character, at most 50 characters.
  for (const QString* t : {&name, &relation}) {
    if (const QString why = PersonalFields::textFault(PersonalFields::column(0), *t); !why.isEmpty())
      return QStringLiteral("监护人的资料中有控制字符，不能保存。");
    if (t->trimmed().size() > 50) return QStringLiteral("监护人的姓名或关系太长：最多 50 个字。");
  }
  return {};
}

QString describe(const Agreement& a) {
  if (!a.given()) return QStringLiteral("未记录");
  const QString when = a.at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
  QString who;
  switch (a.way) {
    case Way::Subject:
      who = QStringLiteral("受试者本人同意");
      break;
    case Way::Guardian:
      who = QStringLiteral("监护人%1（%2）同意").arg(a.guardianName, a.guardianRelation);
      break;
    case Way::Paper:
      who = a.guardianName.isEmpty()
                ? QStringLiteral("纸质同意书已签署")
                : QStringLiteral("纸质同意书已由监护人%1（%2）签署").arg(a.guardianName, a.guardianRelation);
      break;
  }
  return QStringLiteral("%1 %2（告知书第 %3 版）").arg(when, who).arg(a.noticeVersion);
}

}  // namespace Consent
