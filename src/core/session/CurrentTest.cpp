// Storage of CurrentTest.
#include "core/session/CurrentTest.h"

void CurrentTestRecord::clearForNewTest() {
  for (QString* s : personalTexts()) s->clear();
  raw.fill(0);
  t_us.fill(0);
  t_cn.fill(0);
  record_id = 0;
  consent = {};
}

CurrentTestRecord& CurrentTest() {
  static CurrentTestRecord record;
  return record;
}
