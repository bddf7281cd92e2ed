// Backup and restore when the store is the server (TestServer): a pg_dump archive, checked before
// anything is replaced, the replaced data kept, a damaged archive refused with nothing changed.
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/transfer/BackupRestore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {
int records() {
  QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
  EXPECT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM \"user\"")) && q.next());
  return q.value(0).toInt();
}

void addRecord(const QString& name) {
  QSqlQuery q(Db::open(DataFolder::recordsDb(), Db::Kind::Ours));
  q.prepare(QStringLiteral("INSERT INTO \"user\" (\"姓名\") VALUES (?)"));
  q.addBindValue(name);
  EXPECT_TRUE(q.exec());
}
}  // namespace

TEST(ServerBackup, RestoresTheArchiveKeepingWhatItReplacedAndRefusesADamagedOne) {
  TestStore store(StoreKind::Server);
  QTemporaryDir target;
  addRecord(QStringLiteral("甲"));
  addRecord(QStringLiteral("乙"));
  QString folder, error;
  ASSERT_TRUE(BackupRestore::backup(target.path(), &folder, &error)) << error.toStdString();
  EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(QStringLiteral("MMPI备份-")));
  ASSERT_TRUE(BackupRestore::check(folder, &error)) << error.toStdString();

  addRecord(QStringLiteral("丙"));
  ASSERT_EQ(records(), 3);

  // A damaged archive: refused at the check, and by restore, with nothing replaced.
  QTemporaryDir damaged;
  QFile good(QDir(folder).filePath(QStringLiteral("mmpi.dump")));
  ASSERT_TRUE(good.open(QIODevice::ReadOnly));
  QFile bad(damaged.filePath(QStringLiteral("mmpi.dump")));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write(good.read(good.size() / 3));
  bad.close();
  QStringList kept;
  EXPECT_FALSE(BackupRestore::check(damaged.path(), &error));
  EXPECT_TRUE(error.contains(QStringLiteral("已损坏"))) << error.toStdString();
  EXPECT_FALSE(BackupRestore::restore(damaged.path(), &kept, &error));
  EXPECT_TRUE(kept.isEmpty());
  EXPECT_EQ(records(), 3);

  // The good one: back to two records, the three kept in a dump beside the data.
  ASSERT_TRUE(BackupRestore::restore(folder, &kept, &error)) << error.toStdString();
  EXPECT_EQ(records(), 2);
  ASSERT_EQ(kept.size(), 1);
  EXPECT_TRUE(QFileInfo(kept.first()).size() > 0);
  // The kept data restores too.
  QTemporaryDir again;
  ASSERT_TRUE(QFile::copy(kept.first(), again.filePath(QStringLiteral("mmpi.dump"))));
  ASSERT_TRUE(BackupRestore::restore(again.path(), &kept, &error)) << error.toStdString();
  EXPECT_EQ(records(), 3);
}
