// A sitting while it is open: the tokens of its places (in memory only), the whole sitting's address
// that hands out the next free place, and the page's calls, each checked like any other input.
#pragma once

#include "sitting/SittingStore.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <memory>

namespace Sitting {

// The subject's texts from the page (name, sex, age, education, occupation, nation, source,
// address), checked by the same rules as the personal-data window and by what saving needs, the
// test date being the day they are given. "" and the texts, or the first fault in Chinese.
QString checkEntry(const QJsonObject& fields, const QString& sittingSource, PersonalTexts* out);

class Live : public QObject {
  Q_OBJECT
 public:
  // Opens the sitting: places not handed out yet get new tokens, the others keep theirs (a phone
  // half-way through goes on where it was). Nothing, with a Chinese reason, when it cannot be read.
  static std::unique_ptr<Live> open(qint64 sitting, QString* error = nullptr);
  ~Live() override;

  qint64 sitting() const { return info_.id; }
  const Info& info() const { return info_; }
  const QStringList& items() const { return items_; }
  QList<Place> places() const { return Store::places(info_.id); }

  // The token of a place given out in this opening; "" when the place was handed out before (its
  // phone has it) or is closed.
  QString placeToken(qint64 place) const { return tokens_.value(place); }
  QString wholeToken() const { return whole_; }
  // True for the whole sitting's token and the tokens given out in this opening.
  bool issued(const QString& token) const { return token == whole_ || tokens_.key(token) != 0; }
  // A new token for a place still open (a subject whose page was lost): the old one stops working,
  // and the answers given so far are no longer shown on the page (it may be someone else's hand).
  // Refused to an operator who may not see records, for a sitting another operator opened.
  QString reissue(qint64 place, QString* error = nullptr);
  // Whether the operator at this seat may give this sitting's places out again.
  bool mayReissue() const;
  bool abandon(qint64 place, QString* error = nullptr);

  // OtherDevice: the place's personal data came from another browser, and only that one goes on.
  // Unavailable: the store could not be read just now (a server gone for a moment); the page tries again.
  enum class Refusal { None, Missing, Unknown, Closed, OtherDevice, Unavailable };
  // The open place of this sitting a token opens for the browser with this key, or why none; the
  // place's answers only when asked.
  Refusal resolve(const QString& token, const QString& device, Place* place = nullptr, bool withAnswers = false) const;
  // For the whole sitting's address, opened by the browser with this key: the place that browser
  // already holds (a subject who scans the code again goes back to their own place, not to a new
  // one), else the token of the next place not handed out yet, now marked as handed out; "" when
  // every place is taken.
  QString handOut(const QString& device);

  // The page's calls, each under a place's token from a browser with its own key (the server keeps it
  // in a cookie): the personal data bind the place to that browser, so that the address taken to
  // another phone opens nothing. Each gives an HTTP status and the JSON body; a refusal carries
  // "error" in Chinese.
  struct Reply {
    int status = 200;
    QJsonObject body;
  };
  Reply state(const QString& token, const QString& device);
  Reply enterData(const QString& token, const QJsonObject& fields, const QString& device);
  Reply answer(const QString& token, const QJsonObject& body, const QString& device);
  Reply finish(const QString& token, const QString& device);
  Reply agree(const QString& token, const QJsonObject& body, const QString& device);
  Reply decline(const QString& token, const QString& device);
  // The same for the place resolve() let through, so that a call looks its token up once (state
  // wants the place read with its answers).
  Reply state(const Place& place);
  Reply enterData(const Place& place, const QJsonObject& fields, const QString& device);
  Reply finish(const Place& place);
  // The notice agreed to, as the page showed it ({"version": N}: a notice changed meanwhile is shown
  // again); or declined, which ends the test on that page with nothing of the subject kept: a place
  // without personal data is free again for whoever the operator gives it (under a new address), one
  // with data (kept before agreements were asked for) is given up.
  Reply agree(const Place& place, const QJsonObject& body);
  Reply decline(const Place& place);
  // An answer in two steps, so that answers arriving together are stored together: the check (200
  // and the answer to store, or the refusal), then the batch with a reply for each.
  Reply checkAnswer(const Place& place, const QJsonObject& body, Store::Answer* out);
  QList<Reply> storeAnswers(QList<Store::Answer>& batch);

 signals:
  void placeChanged(qint64 place);

 private:
  Live() = default;
  static Reply refused(Refusal why);
  // A new token for the place, for the browser that holds it already or (reissued) for a new hand.
  QString newTokenFor(qint64 place, bool reissued, QString* error);

 public:
  // The refusal's words, for the page and for the plain refusal page alike.
  static QString refusalText(Refusal why);
  static int refusalStatus(Refusal why);

  Info info_;
  QStringList items_;
  QHash<qint64, QString> tokens_;  // place → token, for the places given out in this opening
  // place → the hash of the browser key the whole sitting's address gave it to, until personal data
  // bind it for good
  QHash<qint64, QByteArray> givenTo_;
  QString whole_;
};

}  // namespace Sitting
