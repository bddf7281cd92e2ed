// Record list: the stored records of the current RecordQuery, and the report of the selected one.
#include "records/frmmmpi8.h"

#include "platform/Dialogs.h"
#include "records/RecordSql.h"
#include "records/StoredRecord.h"
#include "report/Commands.h"
#include "shell/WindowRegistry.h"
#include "test/CurrentTest.h"

#include <QHeaderView>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>

frmmmpi8::frmmmpi8() {
  setWindowTitle(QStringLiteral("明尼苏达多相人格测定报告查询"));
  resize(twips(8400), twips(5580));

  Command2 = new QPushButton(QStringLiteral("报表打印"), this);
  Command2->setObjectName(QStringLiteral("Command2"));
  Command2->setGeometry(twipsRect(2280, 4860, 1335, 420));
  Command1 = new QPushButton(QStringLiteral("返 回"), this);
  Command1->setObjectName(QStringLiteral("Command1"));
  Command1->setGeometry(twipsRect(4800, 4860, 1335, 420));
  model_ = new QSqlQueryModel(this);
  DBGrid1 = new QTableView(this);
  DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  DBGrid1->setGeometry(twipsRect(120, 120, 8160, 4560));
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 6);
  DBGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  DBGrid1->setModel(model_);

  CaptureLayout(layout_, this);

  connect(Command2, &QPushButton::clicked, this, &frmmmpi8::ShowStoredRecord);
  connect(Command1, &QPushButton::clicked, this, [this] {
    WindowRegistry::bringMainToFront();
    close();
  });
  CenterForm(this);

  QString sql, error;
  QVariantList binds;
  if (!buildRecordQuery(RecordQuery(), &sql, &binds, &error) || !RecordSql::run(*model_, sql, binds, &error)) {
    model_->clear();
    Command2->setEnabled(false);
    Dialogs::message(this, QStringLiteral("查询条件错误！"));
    return;
  }
  if (model_->rowCount() == 0) {
    Command2->setEnabled(false);
  } else {
    DBGrid1->setCurrentIndex(model_->index(0, 0));
  }
}

void frmmmpi8::ShowStoredRecord() {
  if (model_->rowCount() == 0) return;
  const int row = DBGrid1->currentIndex().isValid() ? DBGrid1->currentIndex().row() : 0;
  CurrentTestRecord& test = CurrentTest();
  StoredRecord::read(model_->record(row), test);
  QString error;
  if (!StoredRecord::rescore(test, &error)) {
    Dialogs::message(this, error);
    return;
  }
  openReportWindow();
  close();
}

void frmmmpi8::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ApplyLayout(layout_, this);
}
