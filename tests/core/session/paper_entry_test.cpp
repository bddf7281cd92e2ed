// Double entry of a paper sheet: a pass typed and corrected by keys, two passes compared, settled.
#include "core/session/PaperEntry.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using PaperEntry::Difference;
using PaperEntry::kBlank;
using PaperEntry::kItems;
using PaperEntry::Pass;

namespace {
QByteArray sheet(char fill, std::initializer_list<std::pair<int, char>> changes = {}) {
  QByteArray s(kItems, fill);
  for (auto [item, c] : changes) s[item - 1] = c;
  return s;
}

// Runs keys on a fresh pass: digits type, '<' backspace, 'l'/'r'/'u'/'d' the arrows.
Pass run(const char* keys) {
  Pass p;
  for (const char* k = keys; *k; ++k) switch (*k) {
      case '<':
        p.backspace();
        break;
      case 'l':
        p.move(-1);
        break;
      case 'r':
        p.move(1);
        break;
      case 'u':
        p.move(-PaperEntry::kRow);
        break;
      case 'd':
        p.move(PaperEntry::kRow);
        break;
      default:
        p.type(*k);
    }
  return p;
}
}  // namespace

TEST(PaperPass, KeysTypeCorrectAndMove) {
  const struct {
    const char* keys;
    const char* cells;  // the first cells after the keys
    int cursor, typed;
  } cases[] = {
      {"120", "120 ", 3, 3},    {"12<", "1   ", 1, 1},  // Backspace after typing erases the answer just typed
      {"12<<<", "    ", 0, 0},                          // and stops at the first cell
      {"121ll<", "1 1 ", 1, 2},                         // on a typed cell it erases that cell and stays
      {"121ll1", "111 ", 2, 3},                         // typing over a cell replaces it without counting it twice
      {"l1", "1   ", 1, 1},                             // left on the first cell stays there
      {"d1u2", " 2  ", 2, 2},                           // down a row of ten and back
      {"u1", "1   ", 1, 1},                             // up from the first row stays
      {"9a#1", "1   ", 1, 1},                           // other keys change nothing
  };
  for (const auto& c : cases) {
    const Pass p = run(c.keys);
    EXPECT_EQ(p.cells().left(4), QByteArray(c.cells)) << c.keys;
    EXPECT_EQ(p.cursor(), c.cursor) << c.keys;
    EXPECT_EQ(p.typed(), c.typed) << c.keys;
  }
  const Pass down = run("d1u2");
  EXPECT_EQ(down.cell(10), '1');
}

TEST(PaperPass, TheLastCellKeepsTheCursorAndTheCountIsWhole) {
  Pass p;
  for (int i = 0; i < kItems; ++i) p.type(i == kItems - 1 ? '2' : '1');
  EXPECT_TRUE(p.complete());
  EXPECT_EQ(p.cursor(), kItems - 1);
  EXPECT_EQ(p.firstBlank(), 0);
  p.type('0');  // replaces item 399, the cursor stays
  EXPECT_EQ(p.cell(kItems - 1), '0');
  EXPECT_EQ(p.typed(), kItems);
  p.backspace();  // erases item 399 itself
  EXPECT_EQ(p.cell(kItems - 1), kBlank);
  EXPECT_EQ(p.firstBlank(), kItems);
  EXPECT_EQ(p.cursor(), kItems - 1);
  p.move(PaperEntry::kRow);  // a row down from the last row stays
  EXPECT_EQ(p.cursor(), kItems - 1);
}

TEST(PaperPass, AStoredPassComesBackOrIsRefused) {
  const Pass back(sheet(kBlank, {{1, '1'}, {7, '0'}}), 7);
  EXPECT_EQ(back.typed(), 2);
  EXPECT_EQ(back.cursor(), 7);
  EXPECT_EQ(back.firstBlank(), 2);
  for (const QByteArray& bad : {QByteArray("12"), sheet('1', {{5, '3'}}), QByteArray()}) {
    const Pass p(bad, 3);
    EXPECT_EQ(p.typed(), 0);
    EXPECT_EQ(p.cells(), sheet(kBlank));
  }
  EXPECT_EQ(Pass(sheet('1'), 5000).cursor(), kItems - 1);
}

TEST(PaperCompare, DifferencesAndTheSettledSheet) {
  const QByteArray a = sheet('1', {{2, '2'}, {3, '0'}});
  EXPECT_TRUE(PaperEntry::compare(a, a).isEmpty());
  EXPECT_EQ(PaperEntry::settledSheet(a, {}), a);  // identical passes are the sheet

  const QByteArray b = sheet('1', {{1, '2'}, {2, '2'}, {3, '0'}, {200, '0'}, {399, '2'}});
  const QList<Difference> d = PaperEntry::compare(a, b);
  ASSERT_EQ(d.size(), 3);
  EXPECT_EQ(d[0], (Difference{1, '1', '2', kBlank}));  // the first item
  EXPECT_EQ(d[1], (Difference{200, '1', '0', kBlank}));
  EXPECT_EQ(d[2], (Difference{399, '1', '2', kBlank}));  // the last item

  QList<Difference> settled = d;
  EXPECT_TRUE(PaperEntry::settledSheet(a, settled).isEmpty());  // nothing settled yet
  settled[0].settled = '2';
  settled[1].settled = '1';
  EXPECT_TRUE(PaperEntry::settledSheet(a, settled).isEmpty());  // one left
  settled[2].settled = '0';                                     // the paper may say neither pass was right
  EXPECT_EQ(PaperEntry::settledSheet(a, settled), sheet('1', {{1, '2'}, {2, '2'}, {3, '0'}, {399, '0'}}));
  // A first pass with a blank cell never makes a sheet.
  EXPECT_TRUE(PaperEntry::settledSheet(sheet('1', {{9, kBlank}}), {}).isEmpty());
}

TEST(PaperCompare, APassCutShortSaysWhereItStops) {
  Pass p;
  for (int i = 0; i < 120; ++i) p.type('1');
  EXPECT_EQ(PaperEntry::unfinishedReason(p, 2),
            QStringLiteral("第二遍还有 279 题未录入（第 121 题起）。没有作答的题请按 0 录入。"));
  for (int i = 120; i < kItems; ++i) p.type('0');
  EXPECT_EQ(PaperEntry::unfinishedReason(p, 1), QString());
}
