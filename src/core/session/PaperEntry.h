// Double entry of a paper answer sheet: one pass typed cell by cell, two passes compared, the
// differences settled against the paper.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace PaperEntry {

constexpr int kItems = 399;
constexpr int kRow = 10;  // cells in a row of the entry grid
// A cell holds '1' (是), '2' (否), '0' (no answer on the paper) or kBlank (not typed yet).
constexpr char kBlank = ' ';

// One pass over the sheet: the cells and where the next key goes.
class Pass {
 public:
  Pass();
  // A pass read back from the store; a text of the wrong length or with other characters gives a
  // blank pass.
  explicit Pass(const QByteArray& cells, int cursor = 0);

  // '1', '2' or '0' fills the cell under the cursor and moves on (the last cell keeps the cursor);
  // any other character changes nothing and gives false.
  bool type(char key);
  // Clears the cell under the cursor when it holds an answer, else moves back one and clears that.
  void backspace();
  // Moves the cursor by cells (left/right ±1, up/down ±kRow), kept inside the sheet.
  void move(int cells);
  void setCursor(int index);

  int cursor() const { return cursor_; }  // 0-based cell index
  char cell(int index) const { return cells_[index]; }
  const QByteArray& cells() const { return cells_; }
  int typed() const { return typed_; }
  bool complete() const { return typed_ == kItems; }
  // 1-based item number of the first cell not typed yet; 0 when the pass is complete.
  int firstBlank() const;

 private:
  QByteArray cells_;
  int cursor_ = 0;
  int typed_ = 0;
};

// One item where the two passes differ, and what the paper says (kBlank until settled).
struct Difference {
  int item = 0;  // 1-based
  char first = kBlank, second = kBlank, settled = kBlank;
  bool operator==(const Difference&) const = default;
};

// The items where two complete passes differ, in item order.
QList<Difference> compare(const QByteArray& first, const QByteArray& second);
// The answer sheet after settling: the passes' common answer where they agree, the settled one where
// they differ. Empty while a difference is not settled.
QByteArray settledSheet(const QByteArray& first, const QList<Difference>& differences);

// The stages of one sheet's entry, in order.
enum class Stage { First, Second, Settle, Done, Dropped };
QString stageName(Stage stage);  // as stored: "first", "second", "settle", "done", "dropped"
Stage stageFromName(const QString& name);

// Why a pass cannot be closed yet, in Chinese; "" when it can.
QString unfinishedReason(const Pass& pass, int passNumber);

// The text of one cell as the grid shows it: 是, 否, 〇 (no answer) or nothing.
QString cellText(char code);

}  // namespace PaperEntry
