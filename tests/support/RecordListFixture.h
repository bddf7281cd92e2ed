// The record list of every record, standing on one of them, as an operator opens it.
#pragma once

#include "core/records/RecordListModel.h"
#include "core/records/RecordQuery.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/records/Commands.h"
#include "gui/records/frmmmpi8.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QSqlRecord>
#include <QTableView>

inline frmmmpi8* recordListOn(qint64 id) {
  OpenRecordList(RecordQueryRecord{});
  processEvents();
  auto* list = WindowRegistry::find<frmmmpi8>();
  EXPECT_TRUE(list);
  if (!list) return nullptr;
  for (int r = 0; r < list->model()->rowCount(); ++r)
    if (list->model()->record(r).value(0).toLongLong() == id)
      list->DBGrid1->setCurrentIndex(list->model()->index(r, 0));
  return list;
}
