// Which stored records the record list shows.
#pragma once

#include <QString>

struct RecordQueryRecord {
  QString column;  // "" (all records), "ID", "姓名", "性别" or "年龄"
  QString op;      // "=", "<", ">" or "between"
  QString value1, value2;
};

RecordQueryRecord& RecordQuery();
