// A group sitting as kept in the records store: the sitting, its places and every answer given at
// each place, in three tables of our own beside `user` (the files and the server alike). A place
// keeps only a hash of its token; the token itself lives in memory while the sitting is open.
#pragma once

#include "core/base/PersonalFields.h"
#include "core/scoring/SheetScorer.h"
#include "core/session/Consent.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace Sitting {

inline constexpr int kItems = SheetScorer::kItems;
inline constexpr int kMaxPlaces = 200;

enum class State { NotStarted, DataEntered, Answering, Finished, Abandoned };
QString stateName(State state);  // as stored: "new", "data", "answering", "finished", "abandoned"
State stateFromName(const QString& name);
inline bool closed(State s) { return s == State::Finished || s == State::Abandoned; }

struct Place {
  qint64 id = 0;
  qint64 sitting = 0;
  int number = 0;  // 1..places
  State state = State::NotStarted;
  bool handedOut = false;  // its address has been opened or given out by the whole sitting's address
  QByteArray device;       // the hash of the browser's key the personal data came from; empty before
  PersonalTexts subject;
  // kItems characters: '1' 是, '2' 否, '0' not answered yet (read by place() and placeByToken() only).
  QByteArray answers;
  int answered = 0;   // items with an answer
  int at = 1;         // the item after the one answered last
  qint64 record = 0;  // the serial number in `user` once finished
  QDateTime changed;  // UTC
  // Given out again by the operator (a page lost): the answers given before are no longer shown to
  // whoever holds it now.
  bool reissued = false;
  // The subject's agreement to the notice, given on the page before the personal data; it becomes
  // the record's with the record.
  Consent::Agreement consent;

  // The first item (1..399) without an answer in answers; 399 when every item is answered.
  int firstUnanswered() const;
};
// What the progress list shows: "未开始", "已填个人资料", "第 N 题（已答 M 题）", "已完成（档案 12）", "已放弃";
// without the record's number ("已完成") for an operator who may not see records.
QString stateText(const Place& place, bool withRecord = true);

struct Info {
  qint64 id = 0;
  QString name, source, openedBy;
  int places = 0;
  QDateTime opened;  // UTC
  int open = 0;      // places neither finished nor abandoned
};

// The three tokens' helpers: 128 bits from the system's random source as 22 URL-safe characters;
// the hash that is stored in place of it; the few leading characters a log line may show.
QString newToken();
QByteArray tokenHash(const QString& token);
QString tokenForLog(const QString& token);
// A text that has the form of a token (22 URL-safe characters); anything else is refused unread.
bool tokenShaped(const QString& text);

namespace Store {
// A new sitting with this many numbered places, all not started. Its id, or 0 with a Chinese reason.
qint64 create(const QString& name, int places, const QString& source, const QString& openedBy,
              QString* error = nullptr);
std::optional<Info> info(qint64 sitting);
// The sittings with a place still neither finished nor abandoned, newest first.
QList<Info> unfinished();
QList<Place> places(qint64 sitting);
std::optional<Place> place(qint64 id);
// The place whose token has this hash; nothing for an unknown hash, or when the store could not be
// read (then *failed, so that a server gone for a moment is not taken for a wrong address). Without
// withAnswers, answers stays empty (answered and at are read all the same).
std::optional<Place> placeByToken(const QByteArray& hash, bool withAnswers = true, bool* failed = nullptr);

// A new token for a place that is still open (the old one stops working, and so does the browser
// it was bound to). Reissued: the operator gave it out again, to whoever they give the new address.
bool setToken(qint64 place, const QByteArray& hash, QString* error = nullptr, bool reissued = false);
bool markHandedOut(qint64 place);
// The agreement given on the page, kept with the place until its record is stored (a place that has
// one keeps the first). Refused once finished or abandoned.
bool agree(qint64 place, const Consent::Agreement& agreement, QString* error = nullptr);
// The subject declined before giving any personal data: the place goes back to not handed out, its
// agreement (if any) and browser forgotten, under a new token (the old address stops working).
bool release(qint64 place, const QByteArray& newTokenHash, QString* error = nullptr);
// The subject's nine texts, as the checks let them through; moves a not-started place that has an
// agreement on and binds it to the browser whose key has this hash. A guardian named here (the subject
// is under the guardian age) becomes the agreement's.
struct Guardian {
  QString name, relation;
};
bool enterData(qint64 place, const PersonalTexts& subject, const QByteArray& device, QString* error = nullptr,
               const std::optional<Guardian>& guardian = std::nullopt);
// Binds a place given out again (its device forgotten) to the first browser that goes on with it;
// false when another browser was first.
bool bindDevice(qint64 place, const QByteArray& device);
// One answer ('1' or '2') of item 1..399, stored before it returns; refused once finished or abandoned.
bool answer(qint64 place, int item, char code, QString* error = nullptr);
// Answers are taken only from a place with an agreement.
// Answers given at about the same moment, stored in one transaction (one flush to the disk for
// all): each is marked stored, or not when its place was closed meanwhile. False, none stored, when
// the store refuses the transaction.
struct Answer {
  qint64 place = 0;
  int item = 0;
  char code = 0;
  bool stored = false;
};
bool answers(QList<Answer>& batch, QString* error = nullptr);
// Scores the place's answers as a typed test is scored and saves them as a record of `user` with its
// answers, closes the place and writes the trail's row, all in one transaction. The record's serial
// number, or 0 with a reason (nothing stored).
qint64 finish(qint64 place, QString* error = nullptr);
// The place is given up: its token stops, its answers stay in the store; with the trail's row in the
// same transaction.
bool abandon(qint64 place, QString* error = nullptr);
}  // namespace Store

}  // namespace Sitting
