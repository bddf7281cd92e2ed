// Overall statistics window: record count and, per factor, mean and standard deviation of the raw scores.
#include "gui/stats/frmmmpi12.h"

#include "core/print/Fonts.h"
#include "gui/kit/Controls.h"
#include "gui/kit/Dialogs.h"
#include "gui/kit/Keys.h"
#include "gui/kit/Layout.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/stats/Frmmmpi22.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

frmmmpi12::frmmmpi12() {
  setObjectName(QStringLiteral("frmmmpi12"));
  setWindowTitle(QStringLiteral("明尼苏达多相人格测定统计处理"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  resize(twips(5880), twips(8430));

  Label1 = makeLabel(this, "Label1", QStringLiteral("明尼苏达多相人格测定统计报告"), Fonts::kai(15.75, true),
                     twipsRect(120, 240, 5640, 480));
  Label1->setAlignment(Qt::AlignCenter);
  Label2 = makeLabel(this, "Label2", QStringLiteral("样本总数:"), Fonts::fangsong(12), twipsRect(480, 960, 1320, 360));
  Label2->adjustSize();
  Label3 = makeLabel(this, "Label3", {}, Fonts::fangsong(12), twipsRect(0, 960, 1200, 360));
  Label3->move(Label2->geometry().right() + 1, Label2->y());

  fg1 = makeGrid(this);

  Command1 = makeButton(this, "Command1", QStringLiteral("打 印"), twipsRect(1080, 7560, 1215, 495));
  Command2 = makeButton(this, "Command2", QStringLiteral("退 出"), twipsRect(3600, 7560, 1215, 495));
  connect(Command1, &QPushButton::clicked, this, [] { WindowRegistry::open<Frmmmpi22>(); });
  connect(Command2, &QPushButton::clicked, this, [this] {
    WindowRegistry::bringMainToFront();
    close();
  });
  onEscape(this, Command2);
  CenterForm(this);

  Stats::Table table;
  QString error;
  if (!Stats::compute(&table, &error)) {
    fillGrid(fg1, Stats::Table());
    Dialogs::message(this, error, {}, Dialogs::Icon::Warning);
    QTimer::singleShot(0, this, &QWidget::close);
    return;
  }
  Label3->setText(Stats::countText(table.count));
  Label3->adjustSize();
  fillGrid(fg1, table);
  // One message for the whole table, not one per factor.
  if (table.tooFewForSD) Dialogs::message(this, QStringLiteral("样本数不足，无法统计标准差！"));
}

QTableWidget* frmmmpi12::makeGrid(QWidget* parent) {
  auto* grid = new QTableWidget(parent);
  grid->setObjectName(QStringLiteral("fg1"));
  grid->setGeometry(twipsRect(360, 1500, 5160, 5760));
  grid->setFont(Fonts::song(10.5));
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->hide();
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  return grid;
}

void frmmmpi12::fillGrid(QTableWidget* grid, const Stats::Table& table) {
  const QList<QStringList> cells = Stats::cells(table);
  grid->clear();
  grid->setRowCount(Stats::kRows);
  grid->setColumnCount(Stats::kColumns);
  const QBrush fixed = grid->palette().button();
  for (int r = 0; r < Stats::kRows; ++r) {
    for (int c = 0; c < Stats::kColumns; ++c) {
      auto* item = new QTableWidgetItem(cells[r][c]);
      item->setTextAlignment(c == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
      if (r == 0 || c == 0) {
        item->setFlags(Qt::ItemIsEnabled);
        item->setBackground(fixed);
      } else {
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      }
      grid->setItem(r, c, item);
    }
  }
  grid->setCurrentIndex({});
  // All 15 rows in view when the grid is tall enough, never lower than their text.
  const int inner = grid->height() - 2 * grid->frameWidth();
  const int rowHeight = std::max(grid->fontMetrics().height() + 6, inner / Stats::kRows);
  for (int r = 0; r < Stats::kRows; ++r) grid->setRowHeight(r, rowHeight);
  grid->resizeColumnsToContents();
  // Columns 1 and 2 share what is left of the grid's width, never narrower than their texts.
  const int rest = grid->width() - 2 * grid->frameWidth() - grid->columnWidth(0);
  grid->setColumnWidth(1, std::max(grid->columnWidth(1), rest / 2));
  grid->setColumnWidth(2, std::max(grid->columnWidth(2), rest - rest / 2));
}
