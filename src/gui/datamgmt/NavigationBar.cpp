// A record-navigation bar under a caption (first, previous, next, last) that moves a grid's current row.
#include "gui/datamgmt/NavigationBar.h"

#include "core/transfer/TableModel.h"

#include <QAbstractItemModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QTableView>
#include <QToolButton>

NavigationBar::NavigationBar(const QString& text, QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_StyledBackground);
  setAutoFillBackground(true);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto tool = [this, row](const char* name, Qt::ArrowType arrow, const QString& tip) {
    auto* b = new QToolButton(this);
    b->setObjectName(QLatin1String(name));
    b->setArrowType(arrow);
    b->setToolTip(tip);
    b->setAutoRaise(false);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    b->setFixedWidth(11);
    row->addWidget(b);
    return b;
  };
  first = tool("first", Qt::LeftArrow, QStringLiteral("第一条"));
  previous = tool("previous", Qt::LeftArrow, QStringLiteral("上一条"));
  caption = new QLabel(text, this);
  caption->setObjectName(QStringLiteral("caption"));
  caption->setAlignment(Qt::AlignCenter);
  QFont small = caption->font();
  small.setPointSizeF(7.5);
  caption->setFont(small);
  row->addWidget(caption, 1);
  next = tool("next", Qt::RightArrow, QStringLiteral("下一条"));
  last = tool("last", Qt::RightArrow, QStringLiteral("最后一条"));
  for (auto [b, icon] :
       {std::pair{first, QStyle::SP_MediaSkipBackward}, std::pair{last, QStyle::SP_MediaSkipForward}}) {
    b->setArrowType(Qt::NoArrow);
    b->setIcon(style()->standardIcon(icon));
    b->setIconSize(QSize(9, 9));
  }

  connect(first, &QToolButton::clicked, this, [this] { moveTo(0); });
  connect(last, &QToolButton::clicked, this, [this] { moveTo(-1); });
  connect(previous, &QToolButton::clicked, this, [this] {
    if (view_) moveTo(std::max(0, view_->currentIndex().row() - 1));
  });
  connect(next, &QToolButton::clicked, this, [this] {
    if (view_) moveTo(view_->currentIndex().isValid() ? view_->currentIndex().row() + 1 : 0);
  });
}

void NavigationBar::moveTo(int row) {
  if (!view_ || !view_->model()) return;
  // The new-row line of an editable grid is not a record.
  const auto* table = qobject_cast<const TableModel*>(view_->model());
  const int rows = table ? table->recordCount() : view_->model()->rowCount();
  if (rows == 0) return;
  if (row < 0 || row >= rows) row = rows - 1;
  const int column = std::max(0, view_->currentIndex().column());
  view_->setCurrentIndex(view_->model()->index(row, column));
  view_->scrollTo(view_->currentIndex());
}
