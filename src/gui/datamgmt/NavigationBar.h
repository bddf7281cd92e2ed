// A record-navigation bar under a caption (first, previous, next, last) that moves a grid's current row.
#pragma once

#include <QWidget>

class QLabel;
class QTableView;
class QToolButton;

class NavigationBar : public QWidget {
  Q_OBJECT
 public:
  NavigationBar(const QString& caption, QWidget* parent = nullptr);
  void setView(QTableView* view) { view_ = view; }

  QToolButton* first = nullptr;
  QToolButton* previous = nullptr;
  QToolButton* next = nullptr;
  QToolButton* last = nullptr;
  QLabel* caption = nullptr;

 private:
  void moveTo(int row);
  QTableView* view_ = nullptr;
};
