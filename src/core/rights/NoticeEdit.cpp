// Saving the consent notice: text, version and trail row together.
#include "core/rights/NoticeEdit.h"

#include "core/audit/Audit.h"
#include "core/session/Consent.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/Schema.h"

#include <QSqlError>
#include <QSqlQuery>

namespace NoticeEdit {

bool save(const QString& text, QString* error, int* version) {
  auto fail = [&](const QString& why) {
    if (error) *error = why;
    return false;
  };
  if (text.trimmed().isEmpty())
    return fail(QStringLiteral(
        "告知书不能为空：受试者在填写个人资料之前必须读到告知的内容。要用默认的告知书，请按“恢复默认”。"));
  if (text.size() > Consent::kNoticeMaxLength)
    return fail(
        QStringLiteral("告知书太长：最多 %1 个字，现在有 %2 个字。").arg(Consent::kNoticeMaxLength).arg(text.size()));
  QString why;
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours, &why);
  if (!db.isValid()) return fail(QStringLiteral("告知书没有保存：%1").arg(why));
  int now = 0;
  QSqlError engine;
  const bool done = Db::transact(
      db,
      [&] {
        // On a server the notice's rows are made first (from what the seats showed until now), then
        // held: two seats saving at once count two versions.
        if (Db::isServer(db) && !Consent::storedNotice(db)) {
          const Consent::Notice shown = Consent::settingsNotice();
          QSqlQuery seed(db);
          seed.prepare(
              QStringLiteral("INSERT INTO \"mmpi_meta\" (\"key\", \"value\") VALUES (?, ?), (?, ?) "
                             "ON CONFLICT (\"key\") DO NOTHING"));
          seed.addBindValue(Consent::noticeTextKey());
          seed.addBindValue(shown.text);
          seed.addBindValue(Consent::noticeVersionKey());
          seed.addBindValue(QString::number(shown.version));
          if (!seed.exec()) return why = Db::describe(seed.lastError()), false;
        }
        const Consent::Notice before = Consent::storedNotice(db, true).value_or(Consent::settingsNotice());
        now = before.version;
        if (before.text == text) return true;
        now = before.version + 1;
        return Schema::setMeta(db, Consent::noticeTextKey(), text, &why) &&
               Schema::setMeta(db, Consent::noticeVersionKey(), QString::number(now), &why) &&
               Audit::record(Audit::Action::ConsentNotice, {}, QStringLiteral("知情同意书改为第 %1 版").arg(now), &why);
      },
      &engine);
  if (!done) {
    if (why.isEmpty()) why = Db::failureText(db, Db::describe(engine));
    return fail(QStringLiteral("告知书没有保存：%1").arg(why));
  }
  if (version) *version = now;
  return true;
}

}  // namespace NoticeEdit
