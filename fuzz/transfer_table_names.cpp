// Table names in the transfer: any name either is refused or becomes exactly that table, found,
// checked and addressed under its own spelling, and nothing else in the file changes.
#include "FuzzSupport.h"
#include "core/store/Database.h"
#include "core/store/Schema.h"
#include "core/transfer/Transfer.h"

#include <QSqlQuery>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::startQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 256) return 0;
  static QSqlDatabase db = [] {
    QSqlDatabase d = Db::open(QStringLiteral(":memory:"), Db::Kind::Foreign, nullptr, false);
    FUZZ_CHECK(d.isValid());
    QSqlQuery q(d);
    FUZZ_CHECK(q.exec(Schema::userTableSql(QStringLiteral("keep"))));
    return d;
  }();
  const QString name = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  QString error;
  if (!Transfer::CopyStructure(db, name, &error)) {
    FUZZ_CHECK(!error.isEmpty());
    FUZZ_CHECK(Db::tableNames(db) == QStringList{QStringLiteral("keep")});
    return 0;
  }
  const QStringList tables = Db::tableNames(db);
  FUZZ_CHECK(tables.size() == 2 && tables[0] == QStringLiteral("keep") && tables[1] == name);
  FUZZ_CHECK(Db::findTable(db, name) == name || name.compare(QStringLiteral("keep"), Qt::CaseInsensitive) == 0);
  FUZZ_CHECK(Transfer::columnDefs(db, name).size() == Schema::userColumns().size());
  FUZZ_CHECK(Transfer::StructureMatches(db, QStringLiteral("keep"), db, name) == Transfer::Structure::Matches);
  FUZZ_CHECK(Transfer::rowidName(db, name) == QStringLiteral("rowid"));
  const Transfer::Side side{QStringLiteral(":memory:"), name, db};
  QString why;
  FUZZ_CHECK(Transfer::rowids(side, &why).isEmpty() && why.isEmpty());
  QSqlQuery q(db);
  FUZZ_CHECK(q.exec(QStringLiteral("DROP TABLE %1").arg(Db::quoteIdent(name))));
  FUZZ_CHECK(Db::tableNames(db) == QStringList{QStringLiteral("keep")});
  return 0;
}
