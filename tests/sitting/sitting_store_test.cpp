// A sitting's places on the files and on the server (TestServer): tokens, personal data checked as on
// the desktop, answers that survive the program, resuming, and a finished place as a record of `user`.
#include "core/audit/Audit.h"
#include "core/records/StoredConsent.h"
#include "core/store/Server.h"
#include "sitting/LiveSitting.h"
#include "support/SittingFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QSet>
#include <QSqlQuery>

using namespace Sitting;
using SittingFixture::fields;
using SittingFixture::pattern;

namespace {
// The browser keys of two phones.
const QString kPhone = newToken(), kOtherPhone = newToken();

// These tests call Live directly, without HTTP, so the browser key that a cookie would carry is
// passed in as an argument.
class SittingOn : public ::testing::TestWithParam<StoreKind> {};

QString tokenOf(const Live& live, int number) {
  for (const Place& p : live.places())
    if (p.number == number) return live.placeToken(p.id);
  return {};
}

// Both ends are included and count from 1, while the codes count from 0. Items marked '0' are
// skipped, as a subject skips them. A failed ASSERT leaves only this function, so the calling test
// goes on and meets the gap in its own checks.
void answerAll(Live& live, const QString& token, const QByteArray& answers, int from = 1, int to = 399) {
  for (int i = from; i <= to; ++i) {
    if (answers[i - 1] == '0') continue;
    const Live::Reply r = live.answer(
        token,
        QJsonObject{{QStringLiteral("item"), i}, {QStringLiteral("answer"), QString(QLatin1Char(answers[i - 1]))}},
        kPhone);
    ASSERT_EQ(r.status, 200) << i << r.body.value(QStringLiteral("error")).toString().toStdString();
  }
}
}  // namespace

TEST(SittingTokens, AreLongRandomAndNeverStoredOrLoggedWhole) {
  QSet<QString> seen;
  for (int i = 0; i < 500; ++i) {
    const QString t = newToken();
    EXPECT_TRUE(tokenShaped(t)) << t.toStdString();  // 22 URL-safe characters: 132 bits of text, 128 random
    seen.insert(t);
  }
  EXPECT_EQ(seen.size(), 500);
  const QString t = newToken();
  EXPECT_EQ(tokenHash(t).size(), 64);
  EXPECT_FALSE(tokenHash(t).contains(t.toLatin1()));
  // Short enough to tell lines of the log apart, far from the 22 characters that open a place.
  EXPECT_EQ(tokenForLog(t).size(), 5);
  // Besides wrong lengths, these hold a slash and a percent sign, which would change how the path
  // of an address is read.
  for (const char* bad : {"", "short", "aaaaaaaaaaaaaaaaaaaaa/", "aaaaaaaaaaaaaaaaaaaaaaa", "aaaaaaaaaaaaaaaaaaaa%2"})
    EXPECT_FALSE(tokenShaped(QString::fromLatin1(bad))) << bad;
}

TEST_P(SittingOn, APlaceGoesFromDataToARecordWithTheScoresOfATypedTest) {
  TestStore store(GetParam());
  QString error;
  const qint64 id = Store::create(QStringLiteral("高一（3）班"), 3, QString(), QStringLiteral("王老师"), &error);
  ASSERT_GT(id, 0) << error.toStdString();
  std::unique_ptr<Live> live = Live::open(id, &error);
  ASSERT_TRUE(live) << error.toStdString();
  ASSERT_EQ(live->places().size(), 3);
  const QString token = tokenOf(*live, 2);
  ASSERT_TRUE(tokenShaped(token));
  EXPECT_NE(token, tokenOf(*live, 1));

  // Only the hash is kept in the store.
  QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
  ASSERT_TRUE(q.exec(QStringLiteral("SELECT \"token\" FROM \"mmpi_sitting_places\"")));
  while (q.next()) EXPECT_NE(q.value(0).toString(), token);

  // Personal data refused as the desktop refuses it, and whatever saving would refuse: nothing stored.
  const struct {
    const char* field;
    QString value;
    QString says;
  } bad[] = {
      {"sex", QString(), QStringLiteral("请把资料填全！")},
      {"address", QString(), QStringLiteral("请把资料填全！")},
      {"sex", QStringLiteral("未知"), QStringLiteral("性别")},
      {"name", QStringLiteral("张\n三"), QStringLiteral("姓名")},
      {"name", QString(51, QChar(u'张')), QStringLiteral("姓名太长")},
      {"address", QString(256, QChar(u'路')), QStringLiteral("地址太长")},
      {"name", QStringLiteral("   "), QStringLiteral("请把资料填全！")},
      {"education", QStringLiteral("研究生"), QStringLiteral("文化请从列表中选择")},
      {"source", QStringLiteral("社区"), QStringLiteral("来源请从列表中选择")},
      {"age", QStringLiteral("abc"), QStringLiteral("年龄应是 1 到 120")},
      {"age", QStringLiteral("200"), QStringLiteral("年龄应是 1 到 120")},
  };
  ASSERT_EQ(live->agree(token, SittingFixture::agreement(), kPhone).status, 200);
  for (const auto& c : bad) {
    QJsonObject f = fields(2, QStringLiteral("女"));
    f.insert(QLatin1String(c.field), c.value);
    const Live::Reply r = live->enterData(token, f, kPhone);
    EXPECT_EQ(r.status, 400) << c.field;
    EXPECT_TRUE(r.body.value(QStringLiteral("error")).toString().contains(c.says))
        << c.field << ": " << r.body.value(QStringLiteral("error")).toString().toStdString();
  }
  QJsonObject notText = fields(2, QStringLiteral("女"));
  notText.insert(QStringLiteral("name"), 42);
  EXPECT_EQ(live->enterData(token, notText, kPhone).status, 400);
  EXPECT_EQ(Store::placeByToken(tokenHash(token))->state, State::NotStarted);
  // No answer before the personal data.
  EXPECT_EQ(live->answer(token, {{QStringLiteral("item"), 1}, {QStringLiteral("answer"), QStringLiteral("1")}}, kPhone)
                .status,
            409);

  ASSERT_EQ(live->enterData(token, fields(2, QStringLiteral("女")), kPhone).status, 200);
  // Sent twice, from the same phone: the first data stay, and the page is told the state to go on from.
  const Live::Reply twice = live->enterData(token, fields(8, QStringLiteral("男")), kPhone);
  EXPECT_EQ(twice.status, 409);
  EXPECT_EQ(twice.body.value(QStringLiteral("state")).toString(), QStringLiteral("data"));
  EXPECT_EQ(Store::placeByToken(tokenHash(token))->subject.name, QStringLiteral("受试者2"));
  EXPECT_EQ(Store::placeByToken(tokenHash(token))->subject.sex, QStringLiteral("女"));
  // From now on the address opens nothing on another phone, nor on a browser without its key.
  for (const QString& other : {kOtherPhone, QString()}) {
    EXPECT_EQ(live->resolve(token, other), Live::Refusal::OtherDevice);
    EXPECT_EQ(live->state(token, other).status, 403);
    EXPECT_EQ(live->enterData(token, fields(9, QStringLiteral("男")), other).status, 403);
    EXPECT_EQ(live->answer(token, {{QStringLiteral("item"), 1}, {QStringLiteral("answer"), QStringLiteral("2")}}, other)
                  .status,
              403);
    EXPECT_EQ(live->finish(token, other).status, 403);
  }
  EXPECT_EQ(Store::placeByToken(tokenHash(token))->subject.name, QStringLiteral("受试者2"));
  const QByteArray answers = pattern(7, 3);  // the last three left unanswered
  answerAll(*live, token, answers, 1, 200);
  // Bad answers change nothing.
  for (const QJsonObject& b :
       {QJsonObject{{QStringLiteral("item"), 0}, {QStringLiteral("answer"), QStringLiteral("1")}},
        QJsonObject{{QStringLiteral("item"), 400}, {QStringLiteral("answer"), QStringLiteral("1")}},
        QJsonObject{{QStringLiteral("item"), 1.5}, {QStringLiteral("answer"), QStringLiteral("1")}},
        QJsonObject{{QStringLiteral("item"), QStringLiteral("1")}, {QStringLiteral("answer"), QStringLiteral("1")}},
        QJsonObject{{QStringLiteral("item"), 1}, {QStringLiteral("answer"), QStringLiteral("是")}},
        QJsonObject{{QStringLiteral("item"), 1}, {QStringLiteral("answer"), QStringLiteral("0")}}})
    EXPECT_EQ(live->answer(token, b, kPhone).status, 400);

  // The program ends here: a new connection finds every answer, and the page resumes at item 201.
  live.reset();
  Db::closeAll();
  live = Live::open(id, &error);
  ASSERT_TRUE(live) << error.toStdString();
  EXPECT_TRUE(live->placeToken(Store::placeByToken(tokenHash(token))->id).isEmpty());  // the phone has it
  Live::Reply state = live->state(token, kPhone);
  ASSERT_EQ(state.status, 200);
  EXPECT_EQ(state.body.value(QStringLiteral("resume")).toInt(), 201);
  EXPECT_TRUE(state.body.value(QStringLiteral("consent")).toBool()) << "the agreement is kept with the place";
  const Consent::Agreement agreed = Store::placeByToken(tokenHash(token))->consent;
  ASSERT_TRUE(agreed.given());
  EXPECT_EQ(state.body.value(QStringLiteral("answers")).toString().toLatin1(),
            answers.left(200) + QByteArray(199, '0'));
  // A changed answer replaces the first one.
  answerAll(*live, token, QByteArray(399, answers[10] == '1' ? '2' : '1'), 11, 11);
  answerAll(*live, token, answers, 11, 11);
  answerAll(*live, token, answers, 201, 399);

  const Live::Reply done = live->finish(token, kPhone);
  ASSERT_EQ(done.status, 200) << done.body.value(QStringLiteral("error")).toString().toStdString();
  const Place finished = *Store::place(Store::places(id)[1].id);
  EXPECT_EQ(finished.state, State::Finished);
  ASSERT_GT(finished.record, 0);
  const SittingFixture::Stored record = SittingFixture::stored(finished.record);
  ASSERT_TRUE(record.found);
  EXPECT_EQ(record.name, QStringLiteral("受试者2"));
  EXPECT_EQ(record.source, QStringLiteral("学校"));
  EXPECT_EQ(record.answers, answers);
  EXPECT_EQ(record.raw, SittingFixture::reference(answers, QStringLiteral("女")).raw);
  // The place's agreement is the record's, as given: the sitting's workstation, the notice's digest.
  const std::optional<Consent::Agreement> kept =
      StoredConsent::load(Db::open(DataFolder::recordsDb(), Db::Kind::Ours), finished.record);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->at, agreed.at);
  EXPECT_EQ(kept->noticeVersion, Consent::noticeVersion());
  EXPECT_EQ(kept->noticeDigest, Consent::digest(Consent::noticeText()));
  EXPECT_EQ(kept->way, Consent::Way::Subject);
  EXPECT_EQ(kept->workstation, ::Server::workstation());
  EXPECT_FALSE(finished.consent.given()) << "the record's, not kept twice";

  // The token stops: every call is refused as the end of the test, and nothing more is stored.
  for (const Live::Reply& r :
       {live->state(token, kPhone), live->finish(token, kPhone),
        live->enterData(token, fields(2, QStringLiteral("女")), kPhone),
        live->answer(token, {{QStringLiteral("item"), 1}, {QStringLiteral("answer"), QStringLiteral("1")}}, kPhone)})
    EXPECT_EQ(r.status, 410);
  EXPECT_EQ(live->resolve(token, kPhone), Live::Refusal::Closed);
  EXPECT_EQ(live->resolve(newToken(), kPhone), Live::Refusal::Unknown);
  EXPECT_EQ(live->resolve(QString(), kPhone), Live::Refusal::Missing);
}

TEST_P(SittingOn, ClosingKeepsPlacesUntilAbandonedAndTheWholeAddressHandsOutFreePlaces) {
  TestStore store(GetParam());
  const qint64 id = Store::create(QStringLiteral("新员工"), 3, QStringLiteral("招聘"), QStringLiteral("李"));
  ASSERT_GT(id, 0);
  std::unique_ptr<Live> live = Live::open(id);
  ASSERT_TRUE(live);
  // The whole sitting's address gives each place once.
  const QString first = live->handOut({}), second = live->handOut({}), third = live->handOut({});
  EXPECT_EQ(QSet<QString>({first, second, third}).size(), 3);
  EXPECT_TRUE(live->handOut({}).isEmpty());
  // With a source for the sitting, the page's own source is not taken.
  QJsonObject f = fields(1, QStringLiteral("男"));
  f.remove(QStringLiteral("source"));
  ASSERT_EQ(live->agree(first, SittingFixture::agreement(), kPhone).status, 200);
  ASSERT_EQ(live->enterData(first, f, kPhone).status, 200);
  answerAll(*live, first, pattern(1), 1, 5);

  const QString whole = live->wholeToken();
  EXPECT_TRUE(tokenShaped(whole));
  live.reset();
  EXPECT_EQ(Store::unfinished().size(), 1);
  live = Live::open(id);
  ASSERT_TRUE(live);
  // Continued, the sitting keeps its whole address (a projected or printed code still works); another
  // sitting has its own.
  EXPECT_EQ(live->wholeToken(), whole);
  EXPECT_EQ(live->state(first, kPhone).body.value(QStringLiteral("resume")).toInt(), 6);
  const qint64 placeId = Store::placeByToken(tokenHash(first))->id;
  EXPECT_EQ(Store::place(placeId)->subject.source, QStringLiteral("招聘"));
  // A lost page: a new token for the same place, the answers kept; the old one stops.
  const QString again = live->reissue(placeId);
  ASSERT_TRUE(tokenShaped(again));
  EXPECT_EQ(live->resolve(first, kPhone), Live::Refusal::Unknown);
  // ... and for a new phone: the binding to the old one goes with the old address.
  EXPECT_EQ(live->state(again, kOtherPhone).body.value(QStringLiteral("resume")).toInt(), 6);
  f.insert(QStringLiteral("name"), QStringLiteral("受试者1"));
  ASSERT_EQ(live->enterData(again, f, kOtherPhone).status, 409);  // the data stay as given
  EXPECT_EQ(
      live->answer(again, {{QStringLiteral("item"), 6}, {QStringLiteral("answer"), QStringLiteral("1")}}, kOtherPhone)
          .status,
      200);
  EXPECT_EQ(live->state(again, kPhone).status, 403);

  for (const Place& p : live->places()) ASSERT_TRUE(live->abandon(p.id));
  EXPECT_EQ(live->resolve(again, kPhone), Live::Refusal::Closed);
  EXPECT_EQ(live->state(again, kPhone).status, 410);
  EXPECT_EQ(Store::place(placeId)->state, State::Abandoned);
  EXPECT_EQ(Store::place(placeId)->answered, 6);  // what was answered stays in the store
  EXPECT_TRUE(Store::unfinished().isEmpty());
  EXPECT_FALSE(live->abandon(placeId));
  // Another sitting has a whole address of its own.
  const qint64 other = Store::create(QStringLiteral("另一场"), 1, QString(), QStringLiteral("李"));
  ASSERT_GT(other, 0);
  EXPECT_NE(Live::open(other)->wholeToken(), whole);
}

// A place whose data were taken before agreements were asked for (a sitting continued after the
// program was updated): no answer and no record until the subject agrees on the page, which shows the
// notice; declining there gives the place up, and nothing of it becomes a record.
TEST_P(SittingOn, APlaceWithDataButNoAgreementTakesNothingMoreUntilItAgrees) {
  TestStore store(GetParam());
  const qint64 id = Store::create(QStringLiteral("升级前"), 2, QString(), QStringLiteral("赵"));
  std::unique_ptr<Live> live = Live::open(id);
  ASSERT_TRUE(live);
  QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
  QStringList tokens;
  for (int n : {1, 2}) {
    const QString token = tokenOf(*live, n);
    tokens << token;
    ASSERT_EQ(live->agree(token, SittingFixture::agreement(), kPhone).status, 200);
    ASSERT_EQ(live->enterData(token, fields(n, QStringLiteral("男")), kPhone).status, 200);
    const QJsonObject one{{QStringLiteral("item"), 1}, {QStringLiteral("answer"), QStringLiteral("1")}};
    ASSERT_EQ(live->answer(token, one, kPhone).status, 200);
  }
  // As an earlier version left them: data and an answer, no agreement.
  ASSERT_TRUE(
      q.exec(QStringLiteral("UPDATE \"mmpi_sitting_places\" SET \"consent_at\" = NULL, \"consent_version\" = NULL, "
                            "\"consent_digest\" = NULL, \"consent_way\" = NULL")));
  for (const QString& token : tokens) {
    const Live::Reply state = live->state(token, kPhone);
    EXPECT_FALSE(state.body.value(QStringLiteral("consent")).toBool());
    EXPECT_EQ(state.body.value(QStringLiteral("notice")).toString(), Consent::noticeText());
    const QJsonObject two{{QStringLiteral("item"), 2}, {QStringLiteral("answer"), QStringLiteral("2")}};
    EXPECT_EQ(live->answer(token, two, kPhone).status, 409);
    EXPECT_EQ(live->finish(token, kPhone).status, 409);
  }
  // Straight to the store, past the page's checks: refused all the same.
  const qint64 first = Store::placeByToken(tokenHash(tokens[0]))->id;
  EXPECT_FALSE(Store::answer(first, 3, '1'));
  QString error;
  EXPECT_EQ(Store::finish(first, &error), 0);
  EXPECT_EQ(Store::place(first)->answered, 1);

  ASSERT_EQ(live->agree(tokens[0], SittingFixture::agreement(), kPhone).status, 200);
  answerAll(*live, tokens[0], pattern(5), 2, 399);
  EXPECT_EQ(live->finish(tokens[0], kPhone).status, 200);
  EXPECT_TRUE(StoredConsent::load(Db::open(DataFolder::recordsDb(), Db::Kind::Ours), Store::place(first)->record));

  ASSERT_EQ(live->decline(tokens[1], kPhone).status, 200);
  EXPECT_EQ(Store::placeByToken(tokenHash(tokens[1]))->state, State::Abandoned);
  EXPECT_EQ(Store::placeByToken(tokenHash(tokens[1]))->record, 0);
}

TEST_P(SittingOn, AClosedPlaceAndItsTrailRowAreStoredTogetherOrNotAtAll) {
  TestStore store(GetParam());
  const bool server = GetParam() == StoreKind::Server;
  const qint64 id = Store::create(QStringLiteral("初二（1）班"), 2, QStringLiteral("学校"), QStringLiteral("赵"));
  ASSERT_GT(id, 0);
  std::unique_ptr<Live> live = Live::open(id);
  ASSERT_TRUE(live);
  const QString token = tokenOf(*live, 1);
  ASSERT_EQ(live->agree(token, SittingFixture::agreement(), kPhone).status, 200);
  ASSERT_EQ(live->enterData(token, fields(1, QStringLiteral("男")), kPhone).status, 200);
  const qint64 placeId = Store::placeByToken(tokenHash(token))->id, other = Store::places(id)[1].id;
  const QByteArray answers = pattern(3);
  QList<Store::Answer> batch;
  for (int i = 1; i <= 399; ++i) batch << Store::Answer{placeId, i, answers[i - 1]};
  ASSERT_TRUE(Store::answers(batch));

  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  QSqlQuery q(db);
  auto records = [&] {
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM \"user\""))) << q.lastError().text().toStdString();
    return q.next() ? q.value(0).toInt() : -1;
  };
  auto trail = [](Audit::Action action) {
    QList<Audit::Entry> rows;
    QString error;
    EXPECT_TRUE(Audit::read(Audit::Filter{{}, {}, {}, action}, &rows, &error)) << error.toStdString();
    return rows;
  };
  const int before = records();
  // The trail takes no row, as when its disk is full.
  const QStringList refuse =
      server ? QStringList{QStringLiteral("CREATE FUNCTION \"refuse\"() RETURNS trigger LANGUAGE plpgsql AS "
                                          "'BEGIN RAISE EXCEPTION ''no room''; END'"),
                           QStringLiteral("CREATE TRIGGER \"refuse\" BEFORE INSERT ON \"mmpi_audit\" "
                                          "FOR EACH ROW EXECUTE FUNCTION \"refuse\"()")}
             : QStringList{QStringLiteral("CREATE TRIGGER \"refuse\" BEFORE INSERT ON \"mmpi_audit\" "
                                          "BEGIN SELECT RAISE(ABORT, 'no room'); END")};
  for (const QString& sql : refuse) ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
  const Live::Reply refused = live->finish(token, kPhone);
  EXPECT_EQ(refused.status, 409);
  EXPECT_TRUE(refused.body.value(QStringLiteral("error")).toString().startsWith(QStringLiteral("未能写入审计记录")))
      << refused.body.value(QStringLiteral("error")).toString().toStdString();
  QString why;
  EXPECT_FALSE(live->abandon(other, &why));
  EXPECT_TRUE(why.startsWith(QStringLiteral("未能写入审计记录"))) << why.toStdString();
  EXPECT_EQ(records(), before);
  EXPECT_EQ(Store::place(placeId)->state, State::Answering);
  EXPECT_EQ(Store::place(other)->state, State::NotStarted);

  ASSERT_TRUE(q.exec(server ? QStringLiteral("DROP TRIGGER \"refuse\" ON \"mmpi_audit\"")
                            : QStringLiteral("DROP TRIGGER \"refuse\"")));
  EXPECT_TRUE(trail(Audit::Action::SittingSaved).isEmpty());
  ASSERT_EQ(live->finish(token, kPhone).status, 200);
  ASSERT_TRUE(live->abandon(other));
  const qint64 record = Store::place(placeId)->record;
  EXPECT_EQ(records(), before + 1);
  const QList<Audit::Entry> saved = trail(Audit::Action::SittingSaved);
  ASSERT_EQ(saved.size(), 1);
  EXPECT_EQ(saved[0].records, QString::number(record));
  EXPECT_EQ(trail(Audit::Action::SittingAbandoned).size(), 1);
  // An answer sent to the place once it is closed is not stored.
  EXPECT_FALSE(Store::answer(placeId, 1, answers[0] == '1' ? '2' : '1'));
  EXPECT_EQ(Store::place(placeId)->answers, answers);
}

INSTANTIATE_TEST_SUITE_P(BothStores, SittingOn, ::testing::Values(StoreKind::Files, StoreKind::Server), storeKindName);

TEST(SittingOnTheServer, AnswersGoOnInTheSessionOpenedAfterOneWasLost) {
  TestStore store(StoreKind::Server);
  const qint64 id = Store::create(QStringLiteral("补测"), 1, QStringLiteral("学校"), QStringLiteral("赵"));
  std::unique_ptr<Live> live = Live::open(id);
  ASSERT_TRUE(live);
  const QString token = tokenOf(*live, 1);
  ASSERT_EQ(live->agree(token, SittingFixture::agreement(), kPhone).status, 200);
  ASSERT_EQ(live->enterData(token, fields(1, QStringLiteral("男")), kPhone).status, 200);
  auto answer = [&](int item) {
    return live->answer(token, {{QStringLiteral("item"), item}, {QStringLiteral("answer"), QStringLiteral("1")}},
                        kPhone);
  };
  ASSERT_EQ(answer(1).status, 200);
  // The server ends the program's session (restarted, or the connection cut): the next call opens a
  // new one, where nothing prepared in the old one exists.
  QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
  EXPECT_FALSE(q.exec(QStringLiteral("SELECT pg_terminate_backend(pg_backend_pid())")));
  for (int item : {2, 3}) {
    const Live::Reply r = answer(item);
    EXPECT_EQ(r.status, 200) << item << ": " << r.body.value(QStringLiteral("error")).toString().toStdString();
  }
  EXPECT_EQ(Store::placeByToken(tokenHash(token))->answered, 3);
}
