// Double entry of a paper answer sheet: the pass, the comparison and the settled sheet.
#include "core/session/PaperEntry.h"

#include <algorithm>

namespace PaperEntry {
namespace {
// Handles the typing of two passes and their merging, without touching storage. A pass keeps its
// cells, cursor and count of answered cells in step; two finished passes are compared, and the
// settled differences are laid over the first to give the sheet. Stage names convert both ways for
// storing.
bool isAnswer(char c) { return c == '1' || c == '2' || c == '0'; }
}  // namespace

Pass::Pass() : cells_(kItems, kBlank) {}

Pass::Pass(const QByteArray& cells, int cursor) : Pass() {
  // Delegation has already made a blank pass, so returning here leaves exactly that.
  if (cells.size() != kItems ||
      !std::all_of(cells.begin(), cells.end(), [](char c) { return isAnswer(c) || c == kBlank; }))
    return;
  cells_ = cells;
  typed_ = int(std::count_if(cells_.begin(), cells_.end(), isAnswer));
  setCursor(cursor);
}

bool Pass::type(char key) {
  if (!isAnswer(key)) return false;
  // Only a blank cell raises the count; overtyping an answer must not, or complete() would come
  // true too early.
  if (!isAnswer(cells_[cursor_])) ++typed_;
  cells_[cursor_] = key;
  if (cursor_ < kItems - 1) ++cursor_;
  return true;
}

void Pass::backspace() {
  // After typing, the cursor stands on the next blank cell, so the key steps back to the answer
  // just given.
  if (!isAnswer(cells_[cursor_]) && cursor_ > 0) --cursor_;
  if (isAnswer(cells_[cursor_])) --typed_;
  cells_[cursor_] = kBlank;
}

void Pass::move(int cells) {
  const int to = cursor_ + cells;
  // A row step that would leave the sheet stays where it is rather than jumping to a far column.
  if (to < 0 || to >= kItems) {
    // From cell 395, a step of 10 is ignored, while single steps are clamped at the ends.
    if (std::abs(cells) == 1) setCursor(to);
    return;
  }
  cursor_ = to;
}

void Pass::setCursor(int index) { cursor_ = std::clamp(index, 0, kItems - 1); }

int Pass::firstBlank() const {
  // indexOf gives −1 when nothing is blank, which becomes 0.
  const int i = int(cells_.indexOf(kBlank));
  return i < 0 ? 0 : i + 1;
}

QList<Difference> compare(const QByteArray& first, const QByteArray& second) {
  QList<Difference> out;
  const int n = int(std::min(first.size(), second.size()));
  for (int i = 0; i < n; ++i)
    if (first[i] != second[i]) out.append({i + 1, first[i], second[i], kBlank});
  return out;
}

QByteArray settledSheet(const QByteArray& first, const QList<Difference>& differences) {
  QByteArray sheet = first;
  for (const Difference& d : differences) {
    if (!isAnswer(d.settled) || d.item < 1 || d.item > sheet.size()) return {};
    sheet[d.item - 1] = d.settled;
  }
  // Catches blanks left in cells that no difference covers.
  if (sheet.size() != kItems || !std::all_of(sheet.begin(), sheet.end(), isAnswer)) return {};
  return sheet;
}

QString stageName(Stage stage) {
  switch (stage) {
    case Stage::First:
      return QStringLiteral("first");
    case Stage::Second:
      return QStringLiteral("second");
    case Stage::Settle:
      return QStringLiteral("settle");
    case Stage::Done:
      return QStringLiteral("done");
    case Stage::Dropped:
      break;
  }
  return QStringLiteral("dropped");
}

Stage stageFromName(const QString& name) {
  for (Stage s : {Stage::First, Stage::Second, Stage::Settle, Stage::Done})
    if (stageName(s) == name) return s;
  // An unknown name counts as dropped, so such a sheet is not offered for entry.
  return Stage::Dropped;
}

QString unfinishedReason(const Pass& pass, int passNumber) {
  if (pass.complete()) return {};
  return QStringLiteral("第%1遍还有 %2 题未录入（第 %3 题起）。没有作答的题请按 0 录入。")
      .arg(passNumber == 1 ? QStringLiteral("一") : QStringLiteral("二"))
      .arg(kItems - pass.typed())
      .arg(pass.firstBlank());
}

QString cellText(char code) {
  switch (code) {
    case '1':
      return QStringLiteral("是");
    case '2':
      return QStringLiteral("否");
    case '0':
      return QStringLiteral("〇");
  }
  return {};
}

}  // namespace PaperEntry
