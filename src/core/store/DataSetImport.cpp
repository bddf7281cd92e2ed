// Replacing items, norms, key and analysis texts: the key file is built aside and swapped in after
// the records database has committed its part, so a failure leaves the old set whole.
#include "core/store/DataSetImport.h"

#include "core/store/DataFolder.h"
#include "core/store/DataSet.h"
#include "core/store/Database.h"
#include "core/store/Schema.h"

#include <QFile>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <filesystem>

namespace DataSetImport {
namespace {
bool fsRename(const QString& from, const QString& to) {
  std::error_code failed;
  std::filesystem::rename(from.toStdString(), to.toStdString(), failed);
  return !failed;
}

// Items, norms and the data-set mark written inside a transaction that the caller commits.
bool writeRecordsPart(QSqlDatabase& db, const DataSet& set, QString* error) {
  if (!db.transaction()) {
    *error = Db::describe(db.lastError());
    return false;
  }
  if (DataSetFiles::writeItemsAndNorms(db, set, error) &&
      Schema::setMeta(db, QStringLiteral("dataset"), QStringLiteral("licensed")))
    return true;
  if (error->isEmpty()) *error = Db::describe(db.lastError());
  db.rollback();
  return false;
}
}  // namespace

// Every step before the commit of testdb.db can be undone: the new key file is built aside and
// swapped in with the old one kept, the old analysis text is kept in memory.
bool run(const QString& sourceDir, QStringList* faults) {
  DataSet set;
  if (!DataSetFiles::load(sourceDir, &set, faults)) {
    faults->append(QStringLiteral("数据未作任何改动。"));
    return false;
  }
  const QString keyDb = DataFolder::keyDb();
  const QString keyNew = keyDb + QStringLiteral(".import");
  const QString keyOld = keyDb + QStringLiteral(".previous");
  QFile::remove(keyNew);
  QString error;
  if (!DataSetFiles::buildKeyDatabase(set.key, keyNew, &error)) {
    faults->append(QStringLiteral("无法建立新的计分键文件：%1 数据未作任何改动。").arg(error));
    return false;
  }
  auto giveUp = [&](const QString& why) {
    faults->append(why + QStringLiteral(" 数据未作任何改动。"));
    QFile::remove(keyNew);
    return false;
  };

  QByteArray oldAnalysis;
  {
    QFile f(DataFolder::analysisFile());
    if (f.open(QIODevice::ReadOnly)) oldAnalysis = f.readAll();
  }
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours, &error);
  if (!db.isValid() || !writeRecordsPart(db, set, &error))
    return giveUp(QStringLiteral("写入 testdb.db 失败：%1").arg(error));

  Db::close(keyDb);
  QFile::remove(keyOld);
  if (!fsRename(keyDb, keyOld)) {
    db.rollback();
    return giveUp(QStringLiteral("无法替换计分键文件 db2.db。"));
  }
  auto restoreKey = [&] { fsRename(keyOld, keyDb); };
  if (!fsRename(keyNew, keyDb)) {
    restoreKey();
    db.rollback();
    return giveUp(QStringLiteral("无法替换计分键文件 db2.db。"));
  }
  QSaveFile analysis(DataFolder::analysisFile());
  if (!analysis.open(QIODevice::WriteOnly) || analysis.write(set.analysisFile) != set.analysisFile.size() ||
      !analysis.commit()) {
    restoreKey();
    db.rollback();
    return giveUp(QStringLiteral("无法写入分析文本文件 data。"));
  }
  if (!db.commit()) {
    error = Db::describe(db.lastError());
    db.rollback();
    restoreKey();
    QSaveFile back(DataFolder::analysisFile());
    if (back.open(QIODevice::WriteOnly)) {
      back.write(oldAnalysis);
      back.commit();
    }
    return giveUp(QStringLiteral("写入 testdb.db 失败：%1").arg(error));
  }
  QFile::remove(keyOld);
  return true;
}

}  // namespace DataSetImport
