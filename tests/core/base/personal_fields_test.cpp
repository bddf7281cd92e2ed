// The one list of personal-data fields drives the records table, the test in progress and the export.
#include "core/base/PersonalFields.h"
#include "core/records/CsvExport.h"
#include "core/records/SaveRecord.h"
#include "core/session/TestSession.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"
#include "core/store/Schema.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>

// Checks that the list of personal fields agrees with the three places that depend on it. The
// records table must have each field at its stated position and size, a started test must store
// each value under its session key, and the export must put each heading at the same position as
// the table.
TEST(PersonalFields, DriveTheRecordsTableTheSessionAndTheExport) {
  TestDataFolder folder;
  QSqlDatabase db = Db::open(DataFolder::recordsDb(), Db::Kind::Ours);
  const QSqlRecord user = db.record(QStringLiteral("user"));
  const QList<Schema::Column>& columns = Schema::userColumns();
  for (int i = 0; i < PersonalFields::kCount; ++i) {
    const PersonalFields::Field& f = PersonalFields::kFields[i];
    EXPECT_EQ(user.fieldName(f.userPosition), PersonalFields::column(i));
    EXPECT_EQ(columns[f.userPosition].size, f.size) << f.column;
  }

  CurrentTestRecord test;
  int n = 0;
  // The pointers lead into the record itself, in the order of the field list, so each field
  // receives its own index as text. Two swapped fields would then show up as, say, v1 under the
  // key of field 0.
  for (QString* s : test.personalTexts()) *s = QStringLiteral("v%1").arg(n++);
  ASSERT_TRUE(TestSession::begin(test));
  QSqlQuery q(db);
  ASSERT_TRUE(q.exec(QStringLiteral("SELECT * FROM mmpi_session")) && q.next());
  for (int i = 0; i < PersonalFields::kCount; ++i)
    EXPECT_EQ(q.value(QString::fromLatin1(PersonalFields::kFields[i].sessionKey)).toString(),
              QStringLiteral("v%1").arg(i));

  // The export's headings are the columns of `user`, in their order.
  const QString path = folder.file(QStringLiteral("fields.csv"));
  int rows = 0;
  QString error;
  ASSERT_TRUE(CsvExport::write(path, CsvExport::kAllRecords, {}, &rows, &error)) << error.toStdString();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Drops the three bytes of the UTF-8 mark, which would otherwise stick to the first heading.
  const QStringList headings = QString::fromUtf8(file.readLine().mid(3)).trimmed().split(QLatin1Char(','));
  // value() gives an empty string past the end of the list, so a missing column fails the
  // comparison instead of crashing the test.
  for (int i = 0; i < PersonalFields::kCount; ++i)
    EXPECT_EQ(headings.value(PersonalFields::kFields[i].userPosition), PersonalFields::column(i));
}
