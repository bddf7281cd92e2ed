// Gathering one person's records and writing them as JSON and as a readable PDF.
#include "core/rights/SubjectCopy.h"

#include "core/audit/Audit.h"
#include "core/base/Clock.h"
#include "core/print/Fonts.h"
#include "core/records/StoredCorrections.h"
#include "core/records/StoredRecord.h"
#include "core/report/ReportBuilder.h"
#include "core/report/ReportView.h"
#include "core/scoring/ValidityIndices.h"
#include "core/session/PaperStore.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/Schema.h"

#include <unistd.h>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextDocument>
#include <set>

namespace SubjectCopy {

QString jsonName() { return QStringLiteral("受试者资料.json"); }
QString pdfName() { return QStringLiteral("受试者资料.pdf"); }

namespace {
QSqlDatabase records(QString* error) { return Db::open(DataFolder::recordsDb(), Db::Kind::Ours, error); }

QString column(int field) { return Db::quoteIdent(PersonalFields::column(field)); }

// Everything kept of one record.
struct Gathered {
  CurrentTestRecord test;
  ReportViewRecord view;
  QList<PaperStore::Sheet> paper;
  QList<QJsonObject> places;  // the sitting places it was answered in
  QList<StoredCorrections::Entry> corrections;
};

std::optional<Gathered> gather(const QSqlDatabase& db, qint64 id, QString* error) {
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(QStringLiteral("SELECT * FROM \"user\" WHERE \"ID\" = ?"));
  q.addBindValue(id);
  if (!q.exec()) {
    *error = Db::failureText(db, Db::describe(q.lastError()));
    return std::nullopt;
  }
  if (!q.next()) {
    *error = QStringLiteral("没有编号为 %1 的记录。").arg(id);
    return std::nullopt;
  }
  Gathered g;
  StoredRecord::read(q.record(), g.test);
  StoredRecord::loadAnswers(q.value(0), g.test);
  QString why;
  if (!StoredRecord::rescore(g.test, &why)) {
    *error = QStringLiteral("记录 %1 无法计分：%2").arg(id).arg(why);
    return std::nullopt;
  }
  Report::TakeSnapshots(g.test);
  g.view = Report::BuildReportView(g.test);
  g.paper = PaperStore::forRecord(id);
  if (!StoredCorrections::load(db, id, &g.corrections, error)) return std::nullopt;
  // The group sittings' tables exist once a sitting was held here.
  if (!Db::findTable(db, Schema::kSittingPlaces).isEmpty()) {
    QSqlQuery s(db);
    s.setForwardOnly(true);
    s.prepare(QStringLiteral(
        "SELECT s.\"name\", s.\"source\", s.\"opened_by\", s.\"opened_at\", p.\"number\", p.\"state\", "
        "p.\"changed_at\" "
        "FROM \"mmpi_sitting_places\" p JOIN \"mmpi_sittings\" s ON s.\"id\" = p.\"sitting\" WHERE p.\"record\" = ?"));
    s.addBindValue(id);
    if (!s.exec()) {
      *error = Db::failureText(db, Db::describe(s.lastError()));
      return std::nullopt;
    }
    while (s.next())
      g.places << QJsonObject{
          {QStringLiteral("施测名称"), s.value(0).toString()}, {QStringLiteral("来源"), s.value(1).toString()},
          {QStringLiteral("主试"), s.value(2).toString()},     {QStringLiteral("开始时间"), s.value(3).toString()},
          {QStringLiteral("名额"), s.value(4).toInt()},        {QStringLiteral("状态"), s.value(5).toString()},
          {QStringLiteral("完成时间"), s.value(6).toString()}};
  }
  return g;
}

QString iso(const QDateTime& t) { return t.isValid() ? t.toUTC().toString(Qt::ISODate) : QString(); }

QJsonObject consentJson(const Consent::Agreement& a) {
  return {{QStringLiteral("时间"), iso(a.at)},
          {QStringLiteral("方式"), Consent::wayKey(a.way)},
          {QStringLiteral("告知书版本"), a.noticeVersion},
          {QStringLiteral("告知书摘要"), a.noticeDigest},
          {QStringLiteral("监护人"), a.guardianName},
          {QStringLiteral("监护人关系"), a.guardianRelation},
          {QStringLiteral("工作站"), a.workstation}};
}

QJsonObject recordJson(qint64 id, const Gathered& g) {
  QJsonObject personal;
  const auto texts = g.test.personalTexts();
  for (int i = 0; i < PersonalFields::kCount; ++i) personal.insert(PersonalFields::column(i), *texts[i]);
  QJsonObject raw, us, cn;
  for (int p = 0; p < FactorOrder::kDisplay; ++p) {
    const QString scale = QLatin1String(FactorOrder::kProfileLabels[p]);
    raw.insert(scale, g.view.raw[p]);
    us.insert(scale, g.view.t_us[p]);
    cn.insert(scale, g.view.t_cn[p]);
  }
  QJsonArray paper;
  for (const PaperStore::Sheet& s : g.paper)
    paper.append(QJsonObject{{QStringLiteral("第一遍录入"), s.firstBy},
                             {QStringLiteral("第一遍完成"), iso(s.firstAt)},
                             {QStringLiteral("第二遍录入"), s.secondBy},
                             {QStringLiteral("第二遍完成"), iso(s.secondAt)},
                             {QStringLiteral("核对"), s.settledBy},
                             {QStringLiteral("核对完成"), iso(s.settledAt)},
                             {QStringLiteral("两遍不同的题目数"), int(s.differences.size())},
                             {QStringLiteral("第一遍"), QString::fromLatin1(s.first)},
                             {QStringLiteral("第二遍"), QString::fromLatin1(s.second)}});
  QJsonArray places;
  for (const QJsonObject& p : g.places) places.append(p);
  QJsonArray corrections;
  for (const StoredCorrections::Entry& e : g.corrections) {
    QJsonArray changes;
    for (const StoredCorrections::Change& c : e.changes)
      changes.append(QJsonObject{
          {QStringLiteral("项目"), c.field}, {QStringLiteral("原值"), c.from}, {QStringLiteral("新值"), c.to}});
    corrections.append(QJsonObject{{QStringLiteral("时间"), iso(e.at)},
                                   {QStringLiteral("操作员"), e.who},
                                   {QStringLiteral("原因"), e.reason},
                                   {QStringLiteral("更改"), changes}});
  }
  return {{QStringLiteral("编号"), id},
          {QStringLiteral("个人资料"), personal},
          {QStringLiteral("原始分"), raw},
          {QStringLiteral("美国T分"), us},
          {QStringLiteral("中国T分"), cn},
          {QStringLiteral("未答题数"), g.test.unanswered},
          {QStringLiteral("答案"),
           g.test.answers.isEmpty() ? QJsonValue() : QJsonValue(QString::fromLatin1(g.test.answers))},
          {QStringLiteral("知情同意"), g.test.consent.given() ? QJsonValue(consentJson(g.test.consent)) : QJsonValue()},
          {QStringLiteral("纸质答卷"), paper},
          {QStringLiteral("团体施测"), places},
          {QStringLiteral("资料更正"), corrections}};
}

QString esc(const QString& s) { return s.toHtmlEscaped(); }

QString answerText(char c) {
  return c == '1' ? QStringLiteral("是") : c == '2' ? QStringLiteral("否") : QStringLiteral("未答");
}

QString recordHtml(qint64 id, const Gathered& g) {
  QString h = QStringLiteral("<h2>记录 %1</h2><table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">").arg(id);
  const auto texts = g.test.personalTexts();
  for (int i = 0; i < PersonalFields::kCount; ++i)
    h += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>").arg(esc(PersonalFields::column(i)), esc(*texts[i]));
  h += QStringLiteral("<tr><td>知情同意</td><td>%1</td></tr></table>").arg(esc(Consent::describe(g.test.consent)));
  h += QStringLiteral("<p>分数：</p><table border=\"1\" cellspacing=\"0\" cellpadding=\"2\"><tr><td>量表</td>");
  for (int p = 0; p < FactorOrder::kDisplay; ++p)
    h += QStringLiteral("<td>%1</td>").arg(QLatin1String(FactorOrder::kProfileLabels[p]));
  const std::array<std::pair<QString, const std::array<int16_t, FactorOrder::kDisplay>*>, 3> rows{
      {{QStringLiteral("原始分"), &g.view.raw},
       {QStringLiteral("美国T分"), &g.view.t_us},
       {QStringLiteral("中国T分"), &g.view.t_cn}}};
  for (const auto& [caption, values] : rows) {
    h += QStringLiteral("</tr><tr><td>%1</td>").arg(caption);
    for (int p = 0; p < FactorOrder::kDisplay; ++p) h += QStringLiteral("<td>%1</td>").arg((*values)[p]);
  }
  h += QStringLiteral("</tr></table>");
  if (g.test.answers.isEmpty()) {
    h += QStringLiteral("<p>这条记录没有保存答案。</p>");
  } else {
    h += QStringLiteral("<p>答案（共 399 题，未答 %1 题）：</p><p>").arg(g.test.unanswered);
    QStringList items;
    for (int i = 0; i < g.test.answers.size(); ++i)
      items << QStringLiteral("%1.%2").arg(i + 1).arg(answerText(g.test.answers[i]));
    h += esc(items.join(QStringLiteral("　"))) + QStringLiteral("</p>");
  }
  for (const PaperStore::Sheet& s : g.paper)
    h += QStringLiteral("<p>纸质答卷：第一遍 %1 录入，第二遍 %2 录入，%3 核对（两遍不同 %4 题）。</p>")
             .arg(esc(s.firstBy), esc(s.secondBy), esc(s.settledBy))
             .arg(s.differences.size());
  for (const QJsonObject& p : g.places)
    h += QStringLiteral("<p>团体施测：%1（%2），第 %3 个名额，完成于 %4。</p>")
             .arg(esc(p.value(QStringLiteral("施测名称")).toString()), esc(p.value(QStringLiteral("来源")).toString()))
             .arg(p.value(QStringLiteral("名额")).toInt())
             .arg(esc(p.value(QStringLiteral("完成时间")).toString()));
  for (const StoredCorrections::Entry& e : g.corrections)
    h += QStringLiteral("<p>资料更正：%1 由 %2 更正（原因：%3）：%4。</p>")
             .arg(esc(e.at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))), esc(e.who), esc(e.reason),
                  esc(e.changesText()));
  return h;
}

// A file written beside its final name, to be renamed into place once every part of the copy is whole.
bool writeTemp(const QString& path, const QByteArray& bytes, QString* error) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || f.write(bytes) != bytes.size() ||
      !f.flush() || ::fsync(f.handle()) != 0) {
    *error = QStringLiteral("无法写入文件 %1：%2").arg(QDir::toNativeSeparators(path), f.errorString());
    f.close();
    QFile::remove(path);
    return false;
  }
  f.close();
  return true;
}
// Runs the statement with these values on the records store; false with the reason in *error.
bool run(QSqlQuery* q, const QString& sql, const QVariantList& values, QString* error) {
  QString why;
  QSqlDatabase db = records(&why);
  if (!db.isValid() || !db.isOpen()) {
    if (error) *error = why;
    return false;
  }
  *q = QSqlQuery(db);
  q->setForwardOnly(true);
  q->prepare(sql);
  for (const QVariant& v : values) q->addBindValue(v);
  if (q->exec()) return true;
  if (error) *error = Db::failureText(db, Db::describe(q->lastError()));
  return false;
}
}  // namespace

std::optional<QList<Candidate>> candidates(const QString& name, const QString& sex, QString* error) {
  QSqlQuery q;
  if (!run(&q,
           QStringLiteral("SELECT * FROM \"user\" WHERE trim(%1) = ? AND trim(%2) = ? ORDER BY \"ID\"")
               .arg(column(0), column(1)),
           {name.trimmed(), sex.trimmed()}, error))
    return std::nullopt;
  QList<Candidate> all;
  while (q.next()) {
    CurrentTestRecord t;
    StoredRecord::read(q.record(), t);
    Candidate c;
    c.id = t.record_id;
    c.texts = t;
    all << c;
  }
  return all;
}

std::optional<QList<Candidate>> candidatesOf(qint64 id, QString* error) {
  QSqlQuery q;
  if (!run(&q, QStringLiteral("SELECT %1, %2 FROM \"user\" WHERE \"ID\" = ?").arg(column(0), column(1)), {id}, error))
    return std::nullopt;
  if (!q.next()) return QList<Candidate>{};
  return candidates(q.value(0).toString(), q.value(1).toString(), error);
}

QList<Candidate> bornIn(const QList<Candidate>& all, int year) {
  QList<Candidate> kept;
  for (const Candidate& c : all) {
    bool ageOk = false;
    const double age = c.texts.age.toDouble(&ageOk);
    const int tested = c.texts.test_date.left(4).toInt();
    if (ageOk && tested > 0 && std::abs(tested - int(age) - year) <= 1) kept << c;
  }
  return kept;
}

bool onePerson(const QList<Candidate>& all) {
  std::set<QString> addresses;
  for (const Candidate& c : all) addresses.insert(c.texts.address.trimmed());
  return addresses.size() <= 1;
}

bool write(const QList<qint64>& ids, const QString& dir, QString* error) {
  auto fail = [&](const QString& why) {
    if (error) *error = why;
    return false;
  };
  if (ids.isEmpty()) return fail(QStringLiteral("没有选中任何记录。"));
  if (!QFileInfo(dir).isDir()) return fail(QStringLiteral("文件夹 %1 不存在。").arg(QDir::toNativeSeparators(dir)));
  QString why;
  const QString notDone = QStringLiteral("没有制作副本：");
  QSqlDatabase db = records(&why);
  if (!db.isValid() || !db.isOpen()) return fail(notDone + why);

  QList<std::pair<qint64, Gathered>> gathered;
  for (qint64 id : ids) {
    std::optional<Gathered> g = gather(db, id, &why);
    if (!g) return fail(notDone + why);
    gathered.append({id, std::move(*g)});
  }
  // The audit rows that name any of these records.
  QList<Audit::Entry> trail;
  if (!Audit::read({}, &trail, &why)) return fail(notDone + why);
  const std::set<qint64> wanted(ids.begin(), ids.end());
  QJsonArray auditJson;
  QString auditHtml;
  for (const Audit::Entry& e : trail) {
    const auto ranges = Audit::idRanges(e.records);
    if (std::none_of(ranges.begin(), ranges.end(), [&](const std::pair<qint64, qint64>& r) {
          const auto at = wanted.lower_bound(r.first);
          return at != wanted.end() && *at <= r.second;
        }))
      continue;
    auditJson.append(QJsonObject{{QStringLiteral("时间"), iso(e.at)},
                                 {QStringLiteral("操作员"), e.who()},
                                 {QStringLiteral("工作站"), e.workstation},
                                 {QStringLiteral("操作"), e.actionText()},
                                 {QStringLiteral("记录"), e.records},
                                 {QStringLiteral("说明"), e.detail}});
    auditHtml += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td></tr>")
                     .arg(esc(e.localTime()), esc(e.who()), esc(e.actionText()), esc(e.records), esc(e.detail));
  }

  const Candidate first{gathered.first().first, gathered.first().second.test};
  const QString made = Clock::now().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
  QJsonArray recordsJson;
  QString body;
  for (const auto& [id, g] : gathered) {
    recordsJson.append(recordJson(id, g));
    body += recordHtml(id, g);
  }
  const QJsonObject whole{{QStringLiteral("说明"), QStringLiteral("受试者本人资料的副本")},
                          {QStringLiteral("制作时间"), iso(Clock::now())},
                          {QStringLiteral("姓名"), first.texts.name},
                          {QStringLiteral("性别"), first.texts.sex},
                          {QStringLiteral("记录"), recordsJson},
                          {QStringLiteral("审计记录"), auditJson}};
  const QByteArray json = QJsonDocument(whole).toJson(QJsonDocument::Indented);

  QString html = QStringLiteral("<h1>受试者资料副本</h1><p>姓名：%1　性别：%2　制作时间：%3　共 %4 条记录</p>")
                     .arg(esc(first.texts.name), esc(first.texts.sex), made)
                     .arg(gathered.size()) +
                 body + QStringLiteral("<h2>审计记录（涉及以上记录的操作）</h2>");
  html += auditHtml.isEmpty()
              ? QStringLiteral("<p>无。</p>")
              : QStringLiteral(
                    "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\"><tr><td>时间</td><td>操作员</td>"
                    "<td>操作</td><td>记录</td><td>说明</td></tr>") +
                    auditHtml + QStringLiteral("</table>");

  const QDir folder(dir);
  const QString jsonPath = folder.filePath(jsonName()), pdfPath = folder.filePath(pdfName());
  const QString jsonTemp = jsonPath + QStringLiteral(".part"), pdfTemp = pdfPath + QStringLiteral(".part");
  QBuffer pdfBytes;
  pdfBytes.open(QIODevice::WriteOnly);
  {
    QPdfWriter pdf(&pdfBytes);
    pdf.setTitle(QStringLiteral("受试者资料副本：%1").arg(first.texts.name));
    pdf.setCreator(QStringLiteral("MMPI-399 心理咨询工作台"));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    QTextDocument doc;
    doc.setDefaultFont(Fonts::song(10));
    doc.setHtml(html);
    doc.print(&pdf);
  }
  if (!writeTemp(jsonTemp, json, &why)) return fail(why);
  if (!writeTemp(pdfTemp, pdfBytes.data(), &why)) {
    QFile::remove(jsonTemp);
    return fail(why);
  }
  if (!Audit::record(Audit::Action::Export, ids, QStringLiteral("受试者资料副本（JSON、PDF）"), &why)) {
    QFile::remove(jsonTemp);
    QFile::remove(pdfTemp);
    return fail(Audit::refusal(QStringLiteral("没有制作副本"), why));
  }
  QFile::remove(jsonPath);
  QFile::remove(pdfPath);
  if (!QFile::rename(jsonTemp, jsonPath) || !QFile::rename(pdfTemp, pdfPath)) {
    QFile::remove(jsonTemp);
    QFile::remove(pdfTemp);
    QFile::remove(jsonPath);
    return fail(QStringLiteral("无法在 %1 中写入副本。").arg(QDir::toNativeSeparators(dir)));
  }
  return true;
}

}  // namespace SubjectCopy
