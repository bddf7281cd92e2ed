// Replacing items, norms, key and analysis texts. The new key file and analysis file are made whole
// beside the live ones; the switch journal names them; then one transaction of testdb.db writes the
// items, norms and the new data-set stamp. That commit decides: a crash before it leaves the old set
// (the next start removes the staged files), a crash after it the new one (the next start puts the
// staged files in place).
#include "core/store/DataSetImport.h"

#include "core/store/DataFolder.h"
#include "core/store/DataSet.h"
#include "core/store/Database.h"
#include "core/store/FolderSwitch.h"
#include "core/store/Schema.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace DataSetImport {
namespace {
// Items, norms, the data-set mark and stamp, the digest of the analysis texts, inside a transaction
// that the caller commits.
bool writeRecordsPart(QSqlDatabase& db, const DataSet& set, const QString& stamp, QString* error) {
  if (QSqlError why; !Db::begin(db, &why)) {
    *error = Db::describe(why);
    return false;
  }
  if (DataSetFiles::writeItemsAndNorms(db, set, error) &&
      Schema::setMeta(db, QStringLiteral("dataset"), QStringLiteral("licensed"), error) &&
      Schema::setMeta(db, Schema::kStampKey, stamp, error) &&
      Schema::setMeta(db, Schema::kAnalysisDigestKey, Schema::analysisDigest(set.analysisFile), error))
    return true;
  if (error->isEmpty()) *error = Db::describe(db.lastError());
  db.rollback();
  return false;
}
}  // namespace

bool run(const QString& sourceDir, QStringList* faults, QString* done) {
  // The swap of files below has no counterpart on a server yet; refuse before touching anything.
  if (DataFolder::onServer()) {
    faults->append(
        QStringLiteral("当前使用数据库服务器，暂不能在服务器上导入授权数据。请在本机数据文件上导入，"
                       "再用 mmpi-tool migrate 迁移到一个新的服务器数据库。数据未作任何改动。"));
    return false;
  }
  DataSet set;
  if (!DataSetFiles::load(sourceDir, &set, faults)) {
    faults->append(QStringLiteral("数据未作任何改动。"));
    return false;
  }
  if (done)
    *done = QStringLiteral("导入完成：题目、计分键、常模与分析文本已替换，测试记录保持不变。") +
            DataSetFiles::encodingsText(set);
  FolderSwitch::Plan plan{QStringLiteral("import"), Schema::newStamp(), {}};
  for (const QString& live : {QStringLiteral("db2.db"), QStringLiteral("data")})
    plan.entries.append({live, FolderSwitch::stagedName(live, plan.kind), {}});
  const QString keyNew = DataFolder::file(plan.entries[0].staged);
  const QString analysisNew = DataFolder::file(plan.entries[1].staged);
  auto giveUp = [&](const QString& why) {
    faults->append(why + QStringLiteral(" 数据未作任何改动。"));
    FolderSwitch::undo(plan);
    return false;
  };
  for (const FolderSwitch::Entry& e : plan.entries) QFile::remove(DataFolder::file(e.staged));
  QString error;
  if (!DataSetFiles::buildKeyDatabase(set.key, keyNew, plan.stamp, &error))
    return giveUp(QStringLiteral("无法建立新的计分键文件：%1").arg(error));
  if (!FolderSwitch::writeWhole(analysisNew, set.analysisFile))
    return giveUp(QStringLiteral("无法写入新的分析文本文件 data。"));

  // db2.db is replaced under its name: no connection may stay on the old file.
  Db::close(DataFolder::keyDb());
  if (QFileInfo::exists(DataFolder::keyDb() + QStringLiteral("-wal")))
    return giveUp(QStringLiteral("db2.db 正被另一个程序使用，请先关闭那个程序再导入。"));

  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours, &error);
  if (!db.isValid() || !writeRecordsPart(db, set, plan.stamp, &error))
    return giveUp(QStringLiteral("写入 testdb.db 失败：%1").arg(error));
  if (!FolderSwitch::begin(plan, &error)) {
    db.rollback();
    return giveUp(error);
  }
  if (!db.commit()) {
    error = Db::describe(db.lastError());
    db.rollback();
    // Whether the commit reached the file decides, as it would at the next start.
    if (Schema::meta(db, Schema::kStampKey) == plan.stamp) {
      QString why;
      if (!FolderSwitch::finish(plan, &why)) {
        faults->append(QStringLiteral("导入已写入 testdb.db，但 %1 下次启动时会补完。").arg(why));
        return false;
      }
      return true;
    }
    return giveUp(QStringLiteral("写入 testdb.db 失败：%1").arg(error));
  }
  if (!FolderSwitch::finish(plan, &error)) {
    faults->append(QStringLiteral("导入已写入 testdb.db，但 %1 下次启动程序或 mmpi-tool 时会补完。").arg(error));
    return false;
  }
  return true;
}

}  // namespace DataSetImport
