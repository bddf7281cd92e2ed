// Storage of CurrentTest.
#include "test/CurrentTest.h"

// Keeps one record for the whole program, built at the first CurrentTest() call and emptied in
// place.
void CurrentTestRecord::clearForNewTest() {
  for (QString* s : {&name, &sex, &age, &education, &occupation, &nation, &test_date, &source, &address}) s->clear();
  raw.fill(0);
  t_us.fill(0);
  t_cn.fill(0);
}

CurrentTestRecord& CurrentTest() {
  static CurrentTestRecord record;
  return record;
}
