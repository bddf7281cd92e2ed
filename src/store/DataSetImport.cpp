// Replacing items, norms, key and analysis texts: the key file is built aside and swapped in after
// the records database has committed its part, so a failure leaves the old set whole.
#include "store/DataSetImport.h"

#include "store/DataFolder.h"
#include "store/DataSet.h"
#include "store/Database.h"
#include "store/Schema.h"

#include <QFile>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <filesystem>

namespace DataSetImport {
namespace {
bool replaceRecordsPart(const DataSet& set, QString* error) {
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours, error);
  if (!db.isValid()) return false;
  if (!db.transaction()) {
    *error = db.lastError().text();
    return false;
  }
  bool ok = DataSetFiles::writeItemsAndNorms(db, set, error);
  ok = ok && Schema::setMeta(db, QStringLiteral("dataset"), QStringLiteral("licensed"));
  if (!ok) {
    if (error->isEmpty()) *error = db.lastError().text();
    db.rollback();
    return false;
  }
  if (!db.commit()) {
    *error = db.lastError().text();
    db.rollback();
    return false;
  }
  return true;
}
}  // namespace

bool run(const QString& sourceDir, QStringList* faults) {
  DataSet set;
  if (!DataSetFiles::load(sourceDir, &set, faults)) {
    faults->append(QStringLiteral("数据未作任何改动。"));
    return false;
  }

  // The new scoring-key file, complete before anything of the data folder changes.
  const QString keyNew = DataFolder::keyDb() + QStringLiteral(".import");
  QFile::remove(keyNew);
  QString error;
  if (!DataSetFiles::buildKeyDatabase(set.key, keyNew, &error)) {
    faults->append(QStringLiteral("无法建立新的计分键文件：%1").arg(error));
    return false;
  }
  QSaveFile analysis(DataFolder::analysisFile());
  if (!analysis.open(QIODevice::WriteOnly) || analysis.write(set.analysisFile) != set.analysisFile.size()) {
    faults->append(QStringLiteral("无法写入分析文本文件 data。"));
    QFile::remove(keyNew);
    return false;
  }
  if (!replaceRecordsPart(set, &error)) {
    faults->append(QStringLiteral("写入 testdb.db 失败，原有数据未改动：%1").arg(error));
    analysis.cancelWriting();
    QFile::remove(keyNew);
    return false;
  }
  analysis.commit();
  Db::close(DataFolder::keyDb());
  for (const char* suffix : {"-wal", "-shm"}) QFile::remove(DataFolder::keyDb() + QLatin1String(suffix));
  std::error_code renameError;
  std::filesystem::rename(keyNew.toStdString(), DataFolder::keyDb().toStdString(), renameError);
  if (renameError) {
    faults->append(QStringLiteral("无法替换计分键文件 db2.db，请再次导入。"));
    return false;
  }
  return true;
}

}  // namespace DataSetImport
