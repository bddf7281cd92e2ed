// Transfer window: the source and target tables side by side, copying rows across and deleting targets.
#include "gui/datamgmt/frmmmpi15.h"

#include "core/archive/Archive.h"
#include "core/audit/Audit.h"
#include "core/print/Fonts.h"
#include "core/transfer/TableModel.h"
#include "core/transfer/TransferState.h"
#include "gui/datamgmt/NavigationBar.h"
#include "gui/kit/Controls.h"
#include "gui/kit/Dialogs.h"
#include "gui/kit/RightGuard.h"
#include "gui/kit/WindowRegistry.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

namespace {
QTableView* grid(QWidget* parent, const char* name, QRect place) {
  auto* g = new QTableView(parent);
  g->setObjectName(QLatin1String(name));
  g->setGeometry(place);
  g->setSelectionBehavior(QAbstractItemView::SelectRows);
  g->setSelectionMode(QAbstractItemView::ExtendedSelection);
  g->horizontalHeader()->setVisible(true);
  g->verticalHeader()->setDefaultSectionSize(g->fontMetrics().height() + 6);
  g->verticalHeader()->setMinimumWidth(16);
  return g;
}

// The window's fixed message, and on a line of its own why a row was refused before it reached the table.
QString withReason(const QString& message, const QString& reason) {
  return reason.isEmpty() ? message : message + QLatin1Char('\n') + reason;
}

// The records table's rows are keyed by their serial number: those the trail names as records. Rows of
// the other tables are named in the detail text by their row numbers.
bool holdsRecords(const Transfer::Side& side) {
  return side.table.compare(QLatin1String("user"), Qt::CaseInsensitive) == 0;
}

// The trail's row for rows copied out of the archive or deleted; false with the refusal shown.
bool audited(QWidget* window, Audit::Action action, const Transfer::Side& side, const Transfer::Side& other,
             const QList<qint64>& rowids, bool inArchive) {
  const bool records = inArchive && holdsRecords(side);
  QString detail = action == Audit::Action::Export
                       ? QStringLiteral("%1 条数据从 %2 复制到 %3")
                             .arg(rowids.size())
                             .arg(Transfer::sideLabel(side), Transfer::sideLabel(other))
                       : QStringLiteral("%1 条数据从 %2 中删除").arg(rowids.size()).arg(Transfer::sideLabel(side));
  if (!records) detail += QStringLiteral("（行号 %1）").arg(Audit::idText(rowids));
  QString why;
  if (Audit::record(action, records ? rowids : QList<qint64>{}, detail, &why)) return true;
  Dialogs::message(
      window,
      Audit::refusal(action == Audit::Action::Export ? QStringLiteral("没有复制") : QStringLiteral("没有删除"), why),
      {}, Dialogs::Icon::Warning);
  return false;
}
}  // namespace

frmmmpi15::frmmmpi15() {
  setObjectName(QStringLiteral("frmmmpi15"));
  setWindowTitle(QStringLiteral("明尼苏达多相人格测定数据管理"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  resize(twips(10890), twips(7950));

  const QFont big = Fonts::kai(21.75);
  const char* titles[2] = {"源数据库", "目标数据库"};
  const QRect titlePlaces[2] = {twipsRect(1680, 480, 1875, 435), twipsRect(7080, 480, 2475, 435)};
  for (int i = 0; i < 2; ++i) {
    Label1[i] = new QLabel(QString::fromUtf8(titles[i]), this);
    Label1[i]->setObjectName(QStringLiteral("Label1_%1").arg(i));
    Label1[i]->setFont(big);
    Label1[i]->setGeometry(titlePlaces[i]);
  }
  Data1 = new NavigationBar(QStringLiteral("Data1"), this);
  Data1->setObjectName(QStringLiteral("Data1"));
  Data1->setGeometry(twipsRect(120, 600, 1155, 345));
  Data2 = new NavigationBar(QStringLiteral("Data2"), this);
  Data2->setObjectName(QStringLiteral("Data2"));
  Data2->setGeometry(twipsRect(5520, 600, 1155, 345));  // level with Data1
  Label2 = new QLabel(this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setGeometry(twipsRect(120, 1080, 5355, 255));
  Label3 = new QLabel(this);
  Label3->setObjectName(QStringLiteral("Label3"));
  Label3->setGeometry(twipsRect(5520, 1080, 5355, 255));
  for (QLabel* l : {Label2, Label3}) {
    l->setAlignment(Qt::AlignCenter);
    l->setFont(Fonts::song(9));
  }
  auto button = [this](const char* name, const QString& caption, QRect place) {
    QPushButton* b = makeButton(this, name, caption, place);
    b->setFont(Fonts::song(10.5));
    return b;
  };
  Command1 = button("Command1", QStringLiteral(">"), twipsRect(5040, 3000, 1095, 495));
  Command2 = button("Command2", QStringLiteral(">>"), twipsRect(5040, 3660, 1095, 495));
  Command3 = button("Command3", QStringLiteral("<"), twipsRect(5040, 5340, 1095, 495));
  Command4 = button("Command4", QStringLiteral("<<"), twipsRect(5040, 6000, 1095, 495));
  Command5 = button("Command5", QStringLiteral("返 回"), twipsRect(5040, 7080, 1095, 495));
  // The grids come last: the editor a grid opens is a child of its own, and must not shift the places
  // of the controls after it.
  DBGrid1 = grid(this, "DBGrid1", twipsRect(480, 1440, 4395, 6135));
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid2 = grid(this, "DBGrid2", twipsRect(6360, 1440, 4155, 6135));
  DBGrid2->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
  DBGrid2->installEventFilter(this);
  Data1->setView(DBGrid1);
  Data2->setView(DBGrid2);

  connect(Command1, &QPushButton::clicked, this, &frmmmpi15::copySelected);
  connect(Command2, &QPushButton::clicked, this, &frmmmpi15::copyAll);
  connect(Command3, &QPushButton::clicked, this, &frmmmpi15::deleteSelected);
  connect(Command4, &QPushButton::clicked, this, &frmmmpi15::deleteAll);
  connect(Command5, &QPushButton::clicked, this, [this] {
    WindowRegistry::bringMainToFront();
    close();
  });

  const TransferStateRecord& state = TransferState();
  otherPath_ = state.other_db_path;
  QString error;
  const bool opened = state.direction == QLatin1String("import")
                          ? Transfer::OpenForImport(state, &source_, &target_, &error)
                          : Transfer::OpenForExport(state, &source_, &target_, &error);
  if (opened) {
    model1_ = new TableModel(source_, false, this);
    model2_ = new TableModel(target_, true, this);
    if (!model1_->reload(&error) || !model2_->reload(&error)) {
      error = QStringLiteral("无法读取数据表：%1").arg(error);
      delete model1_;
      delete model2_;
      model1_ = model2_ = nullptr;
    }
  }
  CenterForm(this);
  if (!model1_) {
    Dialogs::message(this, error, {}, Dialogs::Icon::Warning);
    QTimer::singleShot(0, this, [this] {
      WindowRegistry::bringMainToFront();
      close();
    });
    return;
  }
  DBGrid1->setModel(model1_);
  DBGrid2->setModel(model2_);
  trackSelection(DBGrid1, &order1_);
  trackSelection(DBGrid2, &order2_);
  connect(
      model2_, &TableModel::writeFailed, this,
      [this](bool added, const QString&, const QString& reason) {
        Dialogs::message(
            this, withReason(added ? QStringLiteral("添加数据错误！") : QStringLiteral("修改数据错误！"), reason));
      },
      Qt::QueuedConnection);
  Label2->setText(Transfer::sideLabel(source_));
  Label3->setText(Transfer::sideLabel(target_));
  // Into the stored records themselves rows come only with the right to import, and go only with
  // the right to delete: what the role may not do is greyed.
  recordsTarget_ = Transfer::isLiveRecords(target_);
  if (recordsTarget_) {
    const Accounts::Role role = Accounts::current().role;
    for (QPushButton* b : {Command1, Command2}) b->setEnabled(Accounts::allows(role, Accounts::Right::ImportRecords));
    for (QPushButton* b : {Command3, Command4}) b->setEnabled(Accounts::allows(role, Accounts::Right::DeleteRecords));
  }
  captureLayout();
}

void frmmmpi15::captureLayout() {
  CaptureLayout(layout_, this);
  // The grids and bars place their own parts; only the controls themselves keep their proportions.
  const QList<QObject*> controls = layoutControls(this);
  for (int i = 0; i < controls.size() && i < layout_.size(); ++i) {
    for (QObject* p = controls[i]->parent(); p && p != this; p = p->parent()) layout_[i].set = false;
  }
}

frmmmpi15::~frmmmpi15() { release(); }

void frmmmpi15::trackSelection(QTableView* view, QList<int>* order) {
  connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [view, order](const QItemSelection& selected, const QItemSelection& deselected) {
            for (const QItemSelectionRange& r : deselected)
              for (int row = r.top(); row <= r.bottom(); ++row)
                if (!view->selectionModel()->isRowSelected(row, {})) order->removeAll(row);
            for (const QItemSelectionRange& r : selected)
              for (int row = r.top(); row <= r.bottom(); ++row)
                if (!order->contains(row)) order->append(row);
          });
  connect(view->model(), &QAbstractItemModel::modelReset, this, [order] { order->clear(); });
}

void frmmmpi15::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ApplyLayout(layout_, this);
}

void frmmmpi15::closeEvent(QCloseEvent* event) {
  release();
  event->accept();
}

bool frmmmpi15::eventFilter(QObject* watched, QEvent* event) {
  if (watched == DBGrid2 && event->type() == QEvent::KeyPress && model2_ &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    const QList<qint64> ids = model2_->rowidsAt(order2_);
    if (!ids.isEmpty()) deleteRows(ids);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void frmmmpi15::release() {
  if (DBGrid1) DBGrid1->setModel(nullptr);
  if (DBGrid2) DBGrid2->setModel(nullptr);
  delete model1_;
  delete model2_;
  model1_ = model2_ = nullptr;
  source_ = {};
  target_ = {};
  Transfer::releaseFile(otherPath_);
  otherPath_.clear();
}

bool frmmmpi15::exporting() const { return TransferState().direction != QLatin1String("import"); }

void frmmmpi15::copySelected() {
  if (!model1_ || (recordsTarget_ && !mayDo(Accounts::Right::ImportRecords, this))) return;
  const QList<qint64> rows = model1_->rowidsAt(order1_);
  if (exporting() && !rows.isEmpty() && !audited(this, Audit::Action::Export, source_, target_, rows, true)) return;
  const Transfer::Outcome out = Transfer::CopyRows(source_, target_, rows);
  if (!out.ok) {
    if (exporting())
      Audit::record(Audit::Action::Export, {}, QStringLiteral("上一行所记的复制未完成，没有复制任何数据"));
    Dialogs::message(this, withReason(QStringLiteral("添加数据错误！"), out.reason));
    return;
  }
  model2_->reload();
}

void frmmmpi15::copyAll() {
  if (!model1_ || (recordsTarget_ && !mayDo(Accounts::Right::ImportRecords, this))) return;
  if (Transfer::rowCount(source_) == 0) return;
  if (exporting()) {
    QString error;
    const QList<qint64> rows = Transfer::rowids(source_, &error);
    if (!error.isEmpty()) {
      Dialogs::message(this, withReason(QStringLiteral("添加数据错误！"), error));
      return;
    }
    if (!audited(this, Audit::Action::Export, source_, target_, rows, true)) return;
  }
  const Transfer::Outcome out = Transfer::CopyAllRows(source_, target_);
  if (!out.ok) {
    if (exporting())
      Audit::record(Audit::Action::Export, {}, QStringLiteral("上一行所记的复制未完成，没有复制任何数据"));
    Dialogs::message(this, withReason(QStringLiteral("添加数据错误！"), out.reason));
    return;
  }
  model2_->reload();
}

void frmmmpi15::deleteSelected() {
  if (!model2_) return;
  const QList<qint64> ids = model2_->rowidsAt(order2_);
  if (ids.isEmpty()) {
    model2_->reload();
    return;
  }
  deleteRows(ids);
}

void frmmmpi15::deleteRows(const QList<qint64>& ids) {
  if (recordsTarget_ && !mayDo(Accounts::Right::DeleteRecords, this)) return;
  if (!Dialogs::confirm(this, QStringLiteral("确定删除目标数据表 %1 中选定的 %2 条记录吗？删除后不能恢复。")
                                  .arg(target_.table)
                                  .arg(ids.size())))
    return;
  if (recordsTarget_) {
    deleteRecords(ids);
    return;
  }
  if (!audited(this, Audit::Action::Delete, target_, source_, ids, false)) return;
  if (!Transfer::DeleteRows(target_, ids).ok) {
    Audit::record(Audit::Action::Delete, {}, QStringLiteral("上一行所记的删除未完成，数据未删除"));
    Dialogs::message(this, QStringLiteral("删除数据错误！"));
    return;
  }
  model2_->reload();
}

void frmmmpi15::deleteAll() {
  if (!model2_ || (recordsTarget_ && !mayDo(Accounts::Right::DeleteRecords, this))) return;
  const int n = Transfer::rowCount(target_);
  if (n == 0) return;
  if (!Dialogs::confirm(
          this,
          QStringLiteral("确定删除目标数据表 %1 中的全部 %2 条记录吗？删除后不能恢复。").arg(target_.table).arg(n)))
    return;
  QString error;
  const QList<qint64> ids = Transfer::rowids(target_, &error);
  if (!error.isEmpty()) {
    Dialogs::message(this, QStringLiteral("删除数据错误！"));
    return;
  }
  if (recordsTarget_) {
    deleteRecords(ids);
    return;
  }
  if (!audited(this, Audit::Action::Delete, target_, source_, ids, false)) return;
  if (!Transfer::DeleteAllRows(target_).ok) {
    Audit::record(Audit::Action::Delete, {}, QStringLiteral("上一行所记的删除未完成，数据未删除"));
    Dialogs::message(this, QStringLiteral("删除数据错误！"));
    return;
  }
  model2_->reload();
}

void frmmmpi15::deleteRecords(const QList<qint64>& rowids) {
  // Stored records go whole, each with everything that refers to it, together with their trail row.
  QString error;
  const QList<qint64> ids = Transfer::recordIds(target_, rowids, &error);
  Archive::Deleted deleted;
  if (!error.isEmpty() ||
      !Archive::deleteRecords(ids,
                              QStringLiteral("%1 份档案从 %2 中删除").arg(ids.size()).arg(Transfer::sideLabel(target_)),
                              &deleted, &error)) {
    Dialogs::message(this, deleted.trailRefused ? error : withReason(QStringLiteral("删除数据错误！"), error), {},
                     deleted.trailRefused ? Dialogs::Icon::Warning : Dialogs::Icon::None);
    return;
  }
  model2_->reload();
}
