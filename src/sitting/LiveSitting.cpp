// The open sitting: tokens, hand-out, and the page's calls over the store.
#include "sitting/LiveSitting.h"

#include "core/accounts/Operator.h"
#include "core/base/Clock.h"
#include "core/base/FactorOrder.h"
#include "core/base/Log.h"
#include "core/records/SaveRecord.h"
#include "core/session/Consent.h"
#include "core/session/PersonalData.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "sitting/Certificate.h"

#include <QJsonArray>
#include <QMessageAuthenticationCode>
#include <QSqlError>
#include <QSqlQuery>

namespace Sitting {
namespace {
QJsonObject errorBody(const QString& message) { return QJsonObject{{QStringLiteral("error"), message}}; }

const QString kNoAgreement = QStringLiteral("请先阅读知情同意书，选择“同意”后再继续。");

// The answers the page is given back: each one, to the browser that gave them; for a place the
// operator gave out again, only which items have an answer ('x'), not what it was.
QByteArray shownAnswers(const Place& p) {
  if (!p.reissued) return p.answers;
  QByteArray shown = p.answers;
  for (char& c : shown)
    if (c != '0') c = 'x';
  return shown;
}

// The whole sitting's address is the same at every opening of the sitting, so that a code projected
// or printed for it keeps working after 继续这次施测: its token is derived from the data folder's
// sitting key (the HTTPS key, made on first use) and the sitting, and never stored. Without the key,
// a new token for this opening.
QString wholeTokenFor(const Info& info) {
  QString error;
  const std::optional<Identity> identity = serverIdentity(&error);
  if (!identity) {
    qCWarning(lcCore) << "sitting" << info.id << "gets a new whole address:" << error;
    return newToken();
  }
  const QByteArray message = QByteArrayLiteral("whole sitting\n") + QByteArray::number(info.id) + '\n' +
                             info.opened.toString(Qt::ISODate).toLatin1();
  return QString::fromLatin1(
      QMessageAuthenticationCode::hash(message, identity->key.toPem(), QCryptographicHash::Sha256)
          .left(16)
          .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}
}  // namespace

QString checkEntry(const QJsonObject& fields, const QString& sittingSource, PersonalTexts* out) {
  // Only strings are taken; anything else in a field counts as the field left empty.
  auto text = [&](const char* name) {
    const QJsonValue v = fields.value(QLatin1String(name));
    return v.isString() ? v.toString() : QString();
  };
  PersonalData::Entry entry;
  entry.text = {text("name"),   text("age"), text("occupation"), text("nation"), Clock::dateText(Clock::today()),
                text("address")};
  entry.combo = {text("sex"), text("education"), sittingSource.isEmpty() ? text("source") : sittingSource};
  // The page offers education, and the source unless the sitting gives it, only as lists.
  if (const QString why = PersonalData::fault(PersonalData::texts(entry), {true, sittingSource.isEmpty()});
      !why.isEmpty())
    return why;
  CurrentTestRecord test;
  PersonalData::store(entry, test);
  if (out) *out = test;
  return {};
}

std::unique_ptr<Live> Live::open(qint64 sitting, QString* error) {
  const std::optional<Info> info = Store::info(sitting);
  if (!info) {
    if (error) *error = QStringLiteral("找不到这次团体施测。");
    return nullptr;
  }
  std::unique_ptr<Live> live(new Live);
  live->info_ = *info;
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours, error);
  if (!db.isValid()) return nullptr;
  QSqlQuery q(db);
  q.setForwardOnly(true);
  if (!q.exec(QStringLiteral("SELECT \"ID\", \"Question\" FROM \"Achievement\" ORDER BY \"ID\""))) {
    if (error) *error = QStringLiteral("无法读取题目：%1").arg(Db::describe(q.lastError()));
    return nullptr;
  }
  while (q.next() && live->items_.size() < kItems) live->items_ << q.value(1).toString();
  if (live->items_.size() != kItems) {
    if (error) *error = QStringLiteral("题目表中只有 %1 题，应为 %2 题。").arg(live->items_.size()).arg(kItems);
    return nullptr;
  }
  for (const Place& p : Store::places(sitting)) {
    if (closed(p.state) || p.handedOut) continue;
    const QString token = newToken();
    if (!Store::setToken(p.id, tokenHash(token), error)) return nullptr;
    live->tokens_.insert(p.id, token);
  }
  live->whole_ = wholeTokenFor(live->info_);
  return live;
}

Live::~Live() = default;

bool Live::mayReissue() const {
  const Accounts::Operator& op = Accounts::current();
  return Accounts::allows(op.role, Accounts::Right::SeeRecords) || (!op.name.isEmpty() && op.name == info_.openedBy);
}

QString Live::reissue(qint64 place, QString* error) {
  if (!mayReissue()) {
    if (error)
      *error = QStringLiteral("当前操作员（%1）只能重新发放自己开设的施测的名额。")
                   .arg(Accounts::roleName(Accounts::current().role));
    return {};
  }
  return newTokenFor(place, true, error);
}

QString Live::newTokenFor(qint64 place, bool reissued, QString* error) {
  const std::optional<Place> p = Store::place(place);
  if (!p || p->sitting != info_.id) {
    if (error) *error = QStringLiteral("找不到这个名额。");
    return {};
  }
  const QString token = newToken();
  if (!Store::setToken(place, tokenHash(token), error, reissued)) return {};
  tokens_.insert(place, token);
  givenTo_.remove(place);  // the new address goes to whoever the operator gives it
  emit placeChanged(place);
  return token;
}

bool Live::abandon(qint64 place, QString* error) {
  const std::optional<Place> p = Store::place(place);
  if (!p || p->sitting != info_.id) {
    if (error) *error = QStringLiteral("找不到这个名额。");
    return false;
  }
  if (!Store::abandon(place, error)) return false;
  tokens_.remove(place);
  givenTo_.remove(place);
  emit placeChanged(place);
  return true;
}

Live::Refusal Live::resolve(const QString& token, const QString& device, Place* place, bool withAnswers) const {
  if (token.isEmpty()) return Refusal::Missing;
  if (!tokenShaped(token)) return Refusal::Unknown;
  bool unreadable = false;
  const std::optional<Place> p = Store::placeByToken(tokenHash(token), withAnswers, &unreadable);
  if (unreadable) return Refusal::Unavailable;
  if (!p || p->sitting != info_.id) return Refusal::Unknown;
  if (closed(p->state)) return Refusal::Closed;
  if (!p->device.isEmpty()) {
    if (!tokenShaped(device) || tokenHash(device) != p->device) return Refusal::OtherDevice;
  } else if (p->state == State::DataEntered || p->state == State::Answering) {
    // Given out again after its page was lost: the first browser to go on keeps it.
    if (!tokenShaped(device) || !Store::bindDevice(p->id, tokenHash(device))) return Refusal::OtherDevice;
  }
  if (place) *place = *p;
  return Refusal::None;
}

QString Live::handOut(const QString& device) {
  const QByteArray key = tokenShaped(device) ? tokenHash(device) : QByteArray();
  const QList<Place> all = Store::places(info_.id);
  if (!key.isEmpty()) {
    for (const Place& p : all) {
      if (closed(p.state)) continue;
      const bool held = p.device.isEmpty() ? givenTo_.value(p.id) == key : p.device == key;
      if (!held) continue;
      if (const QString token = tokens_.value(p.id); !token.isEmpty()) return token;
      // Held since an earlier opening, whose address is not kept: a new one for this browser.
      if (const QString token = newTokenFor(p.id, false, nullptr); !token.isEmpty()) return token;
    }
  }
  for (const Place& p : all) {
    if (closed(p.state) || p.handedOut || !tokens_.contains(p.id)) continue;
    // Another seat or a scan of the place's own code may have taken it a moment ago.
    if (!Store::markHandedOut(p.id)) continue;
    if (!key.isEmpty()) givenTo_.insert(p.id, key);
    emit placeChanged(p.id);
    return tokens_.value(p.id);
  }
  return {};
}

QString Live::refusalText(Refusal why) {
  switch (why) {
    case Refusal::Missing:
      return QStringLiteral("地址不完整，请重新扫描二维码。");
    case Refusal::Closed:
      return QStringLiteral("这个名额的测试已经结束。");
    case Refusal::OtherDevice:
      return QStringLiteral("这个名额已在另一台设备上开始作答，请向主试人员询问。");
    case Refusal::Unavailable:
      return QStringLiteral("暂时无法连接数据库，稍后会自动重试，请不要关闭本页。");
    case Refusal::Unknown:
    case Refusal::None:
      break;
  }
  return QStringLiteral("地址无效，请向主试人员询问。");
}

int Live::refusalStatus(Refusal why) {
  switch (why) {
    case Refusal::Closed:
      return 410;
    case Refusal::OtherDevice:
      return 403;
    case Refusal::Unavailable:
      return 503;
    default:
      return 404;
  }
}

Live::Reply Live::refused(Refusal why) { return {refusalStatus(why), errorBody(refusalText(why))}; }

Live::Reply Live::state(const QString& token, const QString& device) {
  Place p;
  if (const Refusal why = resolve(token, device, &p, true); why != Refusal::None) return refused(why);
  return state(p);
}

Live::Reply Live::state(const Place& p) {
  if (!p.handedOut && Store::markHandedOut(p.id)) emit placeChanged(p.id);
  QJsonObject body{{QStringLiteral("state"), stateName(p.state)},
                   {QStringLiteral("number"), p.number},
                   {QStringLiteral("sitting"), info_.name},
                   {QStringLiteral("askSource"), info_.source.isEmpty()},
                   {QStringLiteral("answers"), QString::fromLatin1(shownAnswers(p))},
                   {QStringLiteral("resume"), p.firstUnanswered()}};
  body.insert(QStringLiteral("consent"), p.consent.given());
  if (!p.consent.given()) {
    const Consent::Notice notice = Consent::notice();
    body.insert(QStringLiteral("notice"), notice.text);
    body.insert(QStringLiteral("noticeVersion"), notice.version);
  }
  body.insert(QStringLiteral("guardianAge"), Consent::kGuardianAge);
  if (p.state == State::NotStarted) {
    body.insert(QStringLiteral("instructions"), PersonalData::instructionsText());
    body.insert(QStringLiteral("educations"), QJsonArray::fromStringList(PersonalData::educationChoices()));
    body.insert(QStringLiteral("sources"), QJsonArray::fromStringList(PersonalData::sourceChoices()));
  }
  return {200, body};
}

Live::Reply Live::enterData(const QString& token, const QJsonObject& fields, const QString& device) {
  Place p;
  if (const Refusal why = resolve(token, device, &p); why != Refusal::None) return refused(why);
  return enterData(p, fields, device);
}

Live::Reply Live::enterData(const Place& p, const QJsonObject& fields, const QString& device) {
  if (!tokenShaped(device))
    return {400, errorBody(QStringLiteral("浏览器没有保存本页的标识，请允许本页使用 Cookie 后刷新。"))};
  // Data sent again (a second tap, a page sent twice) changes nothing; the page goes on to the items.
  if (p.state != State::NotStarted)
    return {409, QJsonObject{{QStringLiteral("error"), QStringLiteral("个人资料已经填写过，不能再改。")},
                             {QStringLiteral("state"), stateName(p.state)}}};
  if (!p.consent.given())
    return {409, QJsonObject{{QStringLiteral("error"), kNoAgreement}, {QStringLiteral("state"), stateName(p.state)}}};
  PersonalTexts subject;
  if (const QString why = checkEntry(fields, info_.source, &subject); !why.isEmpty()) return {400, errorBody(why)};
  // Under the guardian age, as the personal-data window asks: the guardian's name and relation, unless
  // the agreement names a guardian already.
  std::optional<Store::Guardian> guardian;
  if (Consent::guardianNeeded(subject.age) && p.consent.guardianName.isEmpty()) {
    auto text = [&](const char* name) {
      const QJsonValue v = fields.value(QLatin1String(name));
      return v.isString() ? v.toString() : QString();
    };
    guardian = Store::Guardian{text("guardianName"), text("guardianRelation")};
    QString why = Consent::guardianFault(guardian->name, guardian->relation);
    if (!why.isEmpty()) {
      if (guardian->name.trimmed().isEmpty() && guardian->relation.trimmed().isEmpty())
        why = QStringLiteral("受试者不满 %1 周岁，须由监护人同意：请填写监护人的姓名和与受试者的关系。")
                  .arg(Consent::kGuardianAge);
      return {400, QJsonObject{{QStringLiteral("error"), why}, {QStringLiteral("guardian"), true}}};
    }
  }
  QString error;
  if (!Store::enterData(p.id, subject, tokenHash(device), &error, guardian)) return {409, errorBody(error)};
  emit placeChanged(p.id);
  return {200, QJsonObject{{QStringLiteral("state"), stateName(State::DataEntered)}}};
}

Live::Reply Live::checkAnswer(const Place& p, const QJsonObject& body, Store::Answer* out) {
  const QJsonValue item = body.value(QStringLiteral("item")), given = body.value(QStringLiteral("answer"));
  const double n = item.toDouble(-1);
  if (!item.isDouble() || n != double(int(n)) || n < 1 || n > kItems)
    return {400, errorBody(QStringLiteral("题号无效。"))};
  const QString a = given.toString();
  if (a != QLatin1String("1") && a != QLatin1String("2"))
    return {400, errorBody(QStringLiteral("答案只能是“是”或“否”。"))};
  if (!p.consent.given()) return {409, errorBody(kNoAgreement)};
  if (p.state == State::NotStarted) return {409, errorBody(QStringLiteral("请先填写个人资料。"))};
  *out = Store::Answer{p.id, int(n), a.at(0).toLatin1(), false};
  return {200, {}};
}

QList<Live::Reply> Live::storeAnswers(QList<Store::Answer>& batch) {
  QString error;
  const bool ok = Store::answers(batch, &error);
  QList<Reply> replies;
  QList<qint64> changed;
  for (const Store::Answer& a : batch) {
    if (a.stored) {
      replies << Reply{
          200, QJsonObject{{QStringLiteral("item"), a.item}, {QStringLiteral("answer"), QString(QLatin1Char(a.code))}}};
      if (!changed.contains(a.place)) changed << a.place;
    } else if (ok) {
      replies << Reply{410, errorBody(QStringLiteral("这个名额的测试已经结束。"))};
    } else {
      // The store refused the whole transaction: the page keeps the answer and sends it again.
      replies << Reply{503, errorBody(error)};
    }
  }
  for (qint64 place : changed) emit placeChanged(place);
  return replies;
}

Live::Reply Live::answer(const QString& token, const QJsonObject& body, const QString& device) {
  Place p;
  if (const Refusal why = resolve(token, device, &p); why != Refusal::None) return refused(why);
  Store::Answer a;
  if (Reply checked = checkAnswer(p, body, &a); checked.status != 200) return checked;
  QList<Store::Answer> one{a};
  return storeAnswers(one).value(0);
}

Live::Reply Live::finish(const QString& token, const QString& device) {
  Place p;
  if (const Refusal why = resolve(token, device, &p); why != Refusal::None) return refused(why);
  return finish(p);
}

Live::Reply Live::agree(const QString& token, const QJsonObject& body, const QString& device) {
  Place p;
  if (const Refusal why = resolve(token, device, &p); why != Refusal::None) return refused(why);
  return agree(p, body);
}

Live::Reply Live::decline(const QString& token, const QString& device) {
  Place p;
  if (const Refusal why = resolve(token, device, &p); why != Refusal::None) return refused(why);
  return decline(p);
}

Live::Reply Live::agree(const Place& p, const QJsonObject& body) {
  // Agreed already (a second tap, a page sent twice): the first agreement stands.
  if (p.consent.given()) return {200, QJsonObject{{QStringLiteral("consent"), true}}};
  const Consent::Notice notice = Consent::notice();
  const QJsonValue shown = body.value(QStringLiteral("version"));
  if (!shown.isDouble() || shown.toDouble() != double(notice.version))
    return {409, QJsonObject{{QStringLiteral("error"), QStringLiteral("知情同意书刚刚更新，请重新阅读后再选择。")},
                             {QStringLiteral("notice"), notice.text},
                             {QStringLiteral("noticeVersion"), notice.version}}};
  QString error;
  if (!Store::agree(p.id, Consent::agreeTo(notice, Consent::Way::Subject), &error)) return {409, errorBody(error)};
  emit placeChanged(p.id);
  return {200, QJsonObject{{QStringLiteral("consent"), true}}};
}

Live::Reply Live::decline(const Place& p) {
  QString error;
  if (p.state != State::NotStarted) {
    if (!Store::abandon(p.id, &error)) return {409, errorBody(error)};
    tokens_.remove(p.id);
    givenTo_.remove(p.id);
  } else {
    const QString token = newToken();
    if (!Store::release(p.id, tokenHash(token), &error)) return {409, errorBody(error)};
    tokens_.insert(p.id, token);
    givenTo_.remove(p.id);
  }
  emit placeChanged(p.id);
  return {200, QJsonObject{{QStringLiteral("state"), QStringLiteral("declined")}}};
}

Live::Reply Live::finish(const Place& p) {
  QString error;
  const qint64 record = Store::finish(p.id, &error);
  if (record == 0) {
    qCWarning(lcCore) << "a place of the sitting could not be saved:" << error;
    return {409, errorBody(error)};
  }
  tokens_.remove(p.id);
  emit placeChanged(p.id);
  // The subject is only thanked: the report is the counsellor's.
  return {200, QJsonObject{{QStringLiteral("state"), stateName(State::Finished)}}};
}

}  // namespace Sitting
