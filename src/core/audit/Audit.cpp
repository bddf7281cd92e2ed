// Writing and reading the audit trail of the store in use.
#include "core/audit/Audit.h"

#include "core/accounts/Operator.h"
#include "core/base/WholeFile.h"
#include "core/records/Csv.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/Schema.h"
#include "core/store/Server.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace Audit {
namespace {
struct Known {
  Action action;
  const char* key;
  const char* name;
};
const Known kKnown[] = {
    {Action::Login, "login", "登录"},
    {Action::LoginFailed, "login_failed", "登录失败"},
    {Action::Logout, "logout", "退出登录"},
    {Action::Lock, "lock", "锁定"},
    {Action::ReportOpened, "report_opened", "查看报告"},
    {Action::ReportPrinted, "report_printed", "打印报告"},
    {Action::ReportPdf, "report_pdf", "报告存为PDF"},
    {Action::Export, "export", "导出"},
    {Action::Delete, "delete", "删除记录"},
    {Action::Correct, "correct", "更正记录"},
    {Action::ImportDataSet, "import_data_set", "导入数据集"},
    {Action::Backup, "backup", "备份"},
    {Action::Restore, "restore", "恢复"},
    {Action::AccountChange, "account_change", "账户变更"},
    {Action::SittingSaved, "sitting_saved", "团体施测存档"},
    {Action::SittingAbandoned, "sitting_abandoned", "放弃团体施测名额"},
    {Action::RecordsListed, "records_listed", "列出记录"},
    {Action::Refused, "refused", "操作被拒绝"},
    {Action::Rescore, "rescore", "重新计分"},
    {Action::ConsentNotice, "consent_notice", "修改知情同意书"},
    {Action::RetentionPolicy, "retention_policy", "修改保存期限"},
};

const Known* known(Action action) {
  for (const Known& k : kKnown)
    if (k.action == action) return &k;
  return nullptr;
}

// The time texts the store keeps and compares: UTC with milliseconds.
QString utcText(const QDateTime& t) { return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")); }

QString writeFailure(const QSqlDatabase& db, const QString& why) {
  return QStringLiteral("无法写入%1 中的审计记录：%2").arg(Db::storeName(db), Db::failureText(db, why));
}
}  // namespace

const QList<Action>& actions() {
  static const QList<Action> all = [] {
    QList<Action> out;
    for (const Known& k : kKnown) out << k.action;
    return out;
  }();
  return all;
}

QString actionName(Action action) {
  const Known* k = known(action);
  return k ? QString::fromUtf8(k->name) : QString();
}

QString actionKey(Action action) {
  const Known* k = known(action);
  return k ? QString::fromLatin1(k->key) : QString();
}

std::optional<Action> actionFromKey(const QString& key) {
  for (const Known& k : kKnown)
    if (key == QLatin1String(k.key)) return k.action;
  return std::nullopt;
}

std::optional<Action> actionFromName(const QString& name) {
  for (const Known& k : kKnown)
    if (name == QString::fromUtf8(k.name)) return k.action;
  return std::nullopt;
}

QString systemUser() {
  for (const char* var : {"USER", "LOGNAME", "USERNAME"}) {
    const QString v = qEnvironmentVariable(var).trimmed();
    if (!v.isEmpty()) return v;
  }
#ifdef Q_OS_UNIX
  if (const passwd* pw = getpwuid(getuid())) return QString::fromLocal8Bit(pw->pw_name);
#endif
  return QStringLiteral("（未知）");
}

QString idText(QList<qint64> ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  QStringList parts;
  for (qsizetype i = 0; i < ids.size();) {
    qsizetype j = i;
    while (j + 1 < ids.size() && ids[j + 1] == ids[j] + 1) ++j;
    parts << (j == i ? QString::number(ids[i]) : QStringLiteral("%1-%2").arg(ids[i]).arg(ids[j]));
    i = j + 1;
  }
  return parts.join(QLatin1Char(','));
}

QList<std::pair<qint64, qint64>> idRanges(const QString& text) {
  QList<std::pair<qint64, qint64>> ranges;
  for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QStringList ends = part.trimmed().split(QLatin1Char('-'));
    bool ok1 = false, ok2 = true;
    const qint64 from = ends[0].toLongLong(&ok1);
    const qint64 to = ends.size() == 2 ? ends[1].toLongLong(&ok2) : from;
    if (ok1 && ok2 && ends.size() <= 2 && from <= to) ranges.append({from, to});
  }
  return ranges;
}

QString refusal(const QString& notDone, const QString& why) {
  return QStringLiteral("未能写入审计记录，%1。\n%2").arg(notDone, why);
}

bool record(Action action, const QList<qint64>& recordIds, const QString& detail, QString* error) {
  QString why;
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours, &why);
  if (!db.isValid() || !db.isOpen()) {
    if (error) *error = QStringLiteral("无法写入审计记录：%1").arg(why);
    return false;
  }
  const Accounts::Operator& op = Accounts::current();
  const bool byAccount = !op.name.isEmpty();
  QSqlQuery q(db);
  q.prepare(QStringLiteral("INSERT INTO %1 (\"operator\", \"by_account\", \"workstation\", \"action\", \"records\", "
                           "\"detail\") VALUES (?, ?, ?, ?, ?, ?)")
                .arg(Db::quoteIdent(Schema::kAuditTable)));
  q.addBindValue(byAccount ? op.name : systemUser());
  q.addBindValue(Db::isServer(db) ? QVariant(byAccount) : QVariant(byAccount ? 1 : 0));
  q.addBindValue(Server::workstation());
  q.addBindValue(actionKey(action));
  // Never NULL: an empty list or detail is an empty text.
  const auto text = [](const QString& s) { return s.isNull() ? QStringLiteral("") : s; };
  q.addBindValue(text(idText(recordIds)));
  q.addBindValue(text(detail));
  if (!q.exec()) {
    if (error) *error = writeFailure(db, Db::describe(q.lastError()));
    return false;
  }
  return true;
}

QString Entry::localTime() const { return at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

namespace {
QString whoText(const QString& name, bool byAccount) {
  return byAccount ? name : QStringLiteral("%1（系统用户）").arg(name);
}
}  // namespace

QString Entry::who() const { return whoText(operatorName, byAccount); }

QString currentWho() {
  const Accounts::Operator& op = Accounts::current();
  return op.name.isEmpty() ? whoText(systemUser(), false) : whoText(op.name, true);
}

QString Entry::actionText() const {
  const auto a = actionFromKey(actionKey);
  return a ? actionName(*a) : actionKey;
}

bool read(const Filter& filter, QList<Entry>* rows, QString* error) {
  rows->clear();
  QString why;
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours, &why);
  if (!db.isValid() || !db.isOpen()) {
    if (error) *error = QStringLiteral("无法读取审计记录：%1").arg(why);
    return false;
  }
  const bool server = Db::isServer(db);
  // Both stores give the time as the same UTC text, and compare it with the bounds as times.
  const QString at = server ? QStringLiteral("to_char(\"at\" AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')")
                            : QStringLiteral("\"at\"");
  const QString bound = server ? QStringLiteral("?::timestamptz") : QStringLiteral("?");
  QStringList where;
  QVariantList binds;
  if (filter.since.isValid()) {
    where << QStringLiteral("\"at\" >= ") + bound;
    binds << utcText(filter.since.startOfDay());
  }
  if (filter.until.isValid()) {
    where << QStringLiteral("\"at\" < ") + bound;
    binds << utcText(filter.until.addDays(1).startOfDay());
  }
  if (!filter.operatorName.isEmpty()) {
    where << QStringLiteral("\"operator\" = ?");
    binds << filter.operatorName;
  }
  if (filter.action) {
    where << QStringLiteral("\"action\" = ?");
    binds << actionKey(*filter.action);
  }
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(QStringLiteral("SELECT \"id\", %1, \"operator\", \"by_account\", \"workstation\", \"action\", \"records\", "
                           "\"detail\" FROM %2%3 ORDER BY \"id\"")
                .arg(at, Db::quoteIdent(Schema::kAuditTable),
                     where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "))));
  for (const QVariant& v : binds) q.addBindValue(v);
  if (!q.exec()) {
    if (error)
      *error = QStringLiteral("无法读取%1 中的审计记录：%2")
                   .arg(Db::storeName(db), Db::failureText(db, Db::describe(q.lastError())));
    return false;
  }
  while (q.next()) {
    Entry e;
    e.id = q.value(0).toLongLong();
    e.at = QDateTime::fromString(q.value(1).toString(), Qt::ISODateWithMs);
    e.operatorName = q.value(2).toString();
    e.byAccount = q.value(3).toBool();
    e.workstation = q.value(4).toString();
    e.actionKey = q.value(5).toString();
    e.records = q.value(6).toString();
    e.detail = q.value(7).toString();
    rows->append(e);
  }
  if (q.lastError().isValid()) {
    rows->clear();
    if (error) *error = QStringLiteral("无法读取审计记录：%1").arg(Db::failureText(db, Db::describe(q.lastError())));
    return false;
  }
  return true;
}

QStringList operatorNames(QString* error) {
  QString why;
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours, &why);
  QStringList out;
  QSqlQuery q(db);
  if (!db.isValid() ||
      !q.exec(
          QStringLiteral("SELECT DISTINCT \"operator\" FROM %1 ORDER BY 1").arg(Db::quoteIdent(Schema::kAuditTable)))) {
    if (error) *error = why.isEmpty() ? Db::describe(q.lastError()) : why;
    return out;
  }
  while (q.next()) out << q.value(0).toString();
  return out;
}

QStringList headings() {
  return {QStringLiteral("序号"), QStringLiteral("时间"),     QStringLiteral("操作员"), QStringLiteral("工作站"),
          QStringLiteral("操作"), QStringLiteral("记录编号"), QStringLiteral("说明")};
}

QStringList cells(const Entry& e) {
  return {QString::number(e.id), e.localTime(), e.who(), e.workstation, e.actionText(), e.records, e.detail};
}

bool writeCsv(const QString& path, const QList<Entry>& rows, QString* error) {
  QByteArray out("\xEF\xBB\xBF");
  QStringList head;
  for (const QString& h : headings()) head << Csv::text(h);
  out += Csv::line(head);
  for (const Entry& e : rows) {
    QStringList line;
    for (const QString& c : cells(e)) line << Csv::text(c);
    out += Csv::line(line);
  }
  return WholeFile::writeAll(path, out, error);
}

QString protection() {
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  if (!db.isValid()) return {};
  if (!Db::isServer(db))
    return QStringLiteral(
        "审计记录保存在记录数据库 testdb.db 中，触发器使本程序不能修改或删除其中的任何一行；"
        "能直接改写这个文件的人仍可改动它，请只让需要的人访问数据文件夹。");
  QSqlQuery q(db);
  if (!q.exec(QStringLiteral(
          "SELECT current_user, pg_get_userbyid(c.relowner), r.rolsuper, r.rolcreaterole, "
          "pg_has_role(current_user, c.relowner, 'USAGE'), pg_has_role(current_user, n.nspowner, 'USAGE'), "
          "has_table_privilege(c.oid, 'UPDATE') OR has_table_privilege(c.oid, 'DELETE') OR "
          "has_table_privilege(c.oid, 'TRUNCATE') "
          "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace JOIN pg_roles r ON r.rolname = current_user "
          "WHERE c.relname = 'mmpi_audit' AND n.nspname = current_schema()")) ||
      !q.next())
    return QStringLiteral("无法查明数据库服务器上审计记录表的权限：%1").arg(Db::describe(q.lastError()));
  const QString role = q.value(0).toString(), owner = q.value(1).toString();
  if (q.value(2).toBool())
    return QStringLiteral(
               "本程序以超级用户 %1 连接数据库服务器，能够改动审计记录。请按帮助页“审计记录”为本程序另设一个普通角色。")
        .arg(role);
  if (q.value(3).toBool() || q.value(4).toBool() || q.value(5).toBool() || q.value(6).toBool())
    return QStringLiteral(
               "审计记录表由触发器保护，本程序不能修改或删除其中的行；但本程序的数据库角色 %1 拥有这张表、"
               "它所在的模式或建立角色的权限，持有该角色密码的人仍可拆掉保护。"
               "请 IT 人员按帮助页“审计记录”把这张表交给单独的角色。")
        .arg(role);
  return QStringLiteral("审计记录表属于角色 %1，本程序的数据库角色 %2 只能添加和读取其中的行。").arg(owner, role);
}

}  // namespace Audit
