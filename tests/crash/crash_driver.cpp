// Runs one writer of the program without its window, for the crash-point test, or prepares a data
// folder for one:
//   crash_driver transfer-all DATA_DIR OTHER_FILE TABLE   the transfer window's ">>" (every row of
//                                                         another file's table copied into the records)
//   crash_driver seed-subject DATA_DIR                    a record with every kind of row kept with
//                                                         it: answers, a group sitting's place and its
//                                                         answers, a paper sheet with a settled
//                                                         difference, the subject's agreement; prints
//                                                         the record's number
#include "core/records/StoredConsent.h"
#include "core/records/StoredCorrections.h"
#include "core/session/PaperStore.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/transfer/Transfer.h"
#include "core/transfer/TransferState.h"
#include "sitting/SittingStore.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>

namespace {
int fail(const QString& why) {
  std::fprintf(stderr, "%s\n", why.toUtf8().constData());
  return 1;
}

int transferAll(const QStringList& args) {
  QString error;
  TransferStateRecord state{QStringLiteral("import"), QStringLiteral("open"), args[2], args[3]};
  Transfer::Side source, target;
  if (!Transfer::OpenForImport(state, &source, &target, &error)) return fail(error);
  const Transfer::Outcome out = Transfer::CopyAllRows(source, target);
  std::printf("%d\n", out.done);
  if (!out.ok) return fail(out.error);
  return 0;
}

int seedSubject() {
  PersonalTexts subject;
  subject.name = QStringLiteral("团体甲");
  subject.sex = QStringLiteral("女");
  subject.age = QStringLiteral("13");
  subject.education = QStringLiteral("初中");
  subject.occupation = QStringLiteral("学生");
  subject.nation = QStringLiteral("汉");
  subject.test_date = QStringLiteral("2026-12-20");
  subject.source = QStringLiteral("学校");
  subject.address = QStringLiteral("团体甲的住址");
  QString error;
  const qint64 sitting =
      Sitting::Store::create(QStringLiteral("初一（1）班"), 1, QString(), QStringLiteral("王"), &error);
  if (sitting <= 0) return fail(error);
  const qint64 place = Sitting::Store::places(sitting).value(0).id;
  // A place takes personal data only once the subject (here a guardian) has agreed.
  if (!Sitting::Store::agree(
          place, Consent::agreeNow(Consent::Way::Guardian, QStringLiteral("团体甲的母亲"), QStringLiteral("母亲")),
          &error) ||
      !Sitting::Store::enterData(place, subject, "device", &error))
    return fail(error);
  QList<Sitting::Store::Answer> batch;
  for (int i = 0; i < 399; ++i) batch.append({place, i + 1, "12"[(i * 5) % 7 % 2], false});
  if (!Sitting::Store::answers(batch, &error)) return fail(error);
  const qint64 record = Sitting::Store::finish(place, &error);
  if (record <= 0) return fail(error);
  const qint64 sheet = PaperStore::begin(subject, QStringLiteral("录入员甲"), &error);
  if (sheet <= 0) return fail(error);
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours, &error);
  const bool ok = Db::transact(db, [&] {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE \"mmpi_paper\" SET \"record\" = ? WHERE \"id\" = ?"));
    q.addBindValue(record);
    q.addBindValue(sheet);
    if (!q.exec()) return false;
    q.prepare(QStringLiteral("INSERT INTO \"mmpi_paper_difference\" VALUES (?, 7, '1', '2', '1')"));
    q.addBindValue(sheet);
    if (!q.exec()) return false;
    Consent::Agreement agreed =
        Consent::agreeNow(Consent::Way::Guardian, QStringLiteral("团体甲的母亲"), QStringLiteral("母亲"));
    agreed.at = QDateTime(QDate(2026, 12, 20), QTime(9, 0), Qt::UTC);
    const StoredCorrections::Entry corrected{QDateTime(QDate(2026, 12, 21), QTime(9, 0), Qt::UTC),
                                             QStringLiteral("王"),
                                             QStringLiteral("团体甲的母亲来电"),
                                             {{QStringLiteral("姓名"), QStringLiteral("团体乙"), subject.name}}};
    return StoredConsent::save(db, record, agreed, &error) && StoredCorrections::save(db, record, corrected, &error);
  });
  if (!ok) return fail(error.isEmpty() ? QStringLiteral("the rows kept with the record were not stored") : error);
  std::printf("%lld\n", record);
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  const bool transfer = args.size() == 4 && args[0] == QLatin1String("transfer-all");
  const bool seed = args.size() == 2 && args[0] == QLatin1String("seed-subject");
  if (!transfer && !seed) {
    std::fputs("usage: crash_driver transfer-all DATA_DIR OTHER_FILE TABLE | seed-subject DATA_DIR\n", stderr);
    return 2;
  }
  DataFolder::setPath(args[1]);
  QString error, notice;
  if (!DataFolder::ensure(&error, &notice)) return fail(error);
  return transfer ? transferAll(args) : seedSubject();
}
