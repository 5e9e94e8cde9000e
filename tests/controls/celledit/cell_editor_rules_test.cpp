/*
 * Table tests for two decisions of the cell editor: whether a key goes back to the grid instead of
 * staying in the editor, and which rectangle the editor takes for a cell. Each test keeps its
 * cases in a local array and runs them through one loop, so a new rule is covered by adding a row.
 * Caret state, key and geometry go in as plain values; no widget or application object is needed.
 */
#include "controls/celledit/cell_editor_rules.h"

#include <gtest/gtest.h>

#include "controls/window/virtual_keys.h"

namespace controls {
namespace {

TEST(CellEditorRules, KeysTheCaretCannotUseGoToTheGrid) {
  // Combo cases carry no text caret, hence the default value. In the others the second field marks
  // a selection, the two numbers are caret position and text length, and the last two flags give
  // the line limits that Up and Down depend on.
  const TEditorCaret combo{};
  TEditorCaret middle{true, false, 2, 5, false, false};
  TEditorCaret start{true, false, 0, 5, true, true};
  TEditorCaret end{true, false, 5, 5, true, true};
  TEditorCaret selected{true, true, 0, 5, true, true};
  const struct {
    const char *what;
    lib::TEditorKind kind;
    TEditorCaret caret;
    std::uint16_t key;
    bool ctrl;
    bool forwards;
  } cases[] = {
      {"combo Tab", lib::ekCombo, combo, VK_TAB, false, true},
      {"combo Enter", lib::ekCodeTree, combo, VK_RETURN, false, true},
      {"combo Esc", lib::ekComboList, combo, VK_ESCAPE, false, true},
      {"combo Left", lib::ekCombo, combo, VK_LEFT, false, false},
      {"combo Down", lib::ekCodeTree, combo, VK_DOWN, false, false},
      {"edit Left at 0", lib::ekEdit, start, VK_LEFT, false, true},
      {"edit Left inside", lib::ekEdit, middle, VK_LEFT, false, false},
      {"edit Right at the end", lib::ekEdit, end, VK_RIGHT, false, true},
      {"edit Right inside", lib::ekEdit, middle, VK_RIGHT, false, false},
      {"edit Up on the first line", lib::ekEdit, start, VK_UP, false, true},
      {"memo Up below the first line", lib::ekMemo, middle, VK_UP, false, false},
      {"memo Down below the last line", lib::ekMemo, middle, VK_DOWN, false, false},
      {"edit Enter", lib::ekEdit, middle, VK_RETURN, false, true},
      {"memo keeps Enter", lib::ekMemo, middle, VK_RETURN, false, false},
      {"edit Tab", lib::ekEdit, middle, VK_TAB, false, true},
      {"edit Delete", lib::ekEdit, middle, VK_DELETE, false, false},
      {"edit Ctrl+Delete", lib::ekEdit, middle, VK_DELETE, true, true},
      {"selection keeps Left", lib::ekEdit, selected, VK_LEFT, false, false},
      {"selection keeps Esc", lib::ekEdit, selected, VK_ESCAPE, false, false},
      {"letters stay", lib::ekEdit, end, 'A', false, false},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch; the label is streamed
  // because two booleans alone would not identify the row.
  for (const auto &c : cases)
    EXPECT_EQ(EditorForwardsKey(c.kind, c.caret, c.key, c.ctrl), c.forwards) << c.what;
}

TEST(CellEditorRules, PlacementInTheCell) {
  // The odd height 21 makes half the cell 10.5, which brings the rounding into play.
  const QRect cell(10, 20, 100, 21);
  const struct {
    const char *what;
    lib::TEditorKind kind;
    int align;
    QRect cell;
    QRect placed;
  } cases[] = {
      {"top fills", lib::ekEdit, 0, cell, QRect(12, 20, 98, 21)},
      {"bottom", lib::ekEdit, 1, cell, QRect(12, 27, 98, 14)},
      // 10.5 - 7.5 = 3
      {"centre", lib::ekEdit, 2, cell, QRect(12, 23, 98, 15)},
      // 10 - 7.5 = 2.5 rounds to 2
      {"centre, half to even", lib::ekEdit, 2, QRect(10, 20, 100, 20), QRect(12, 22, 98, 15)},
      {"centre, text taller than the cell", lib::ekEdit, 2, QRect(10, 20, 100, 10),
       QRect(12, 20, 98, 10)},
      {"memo fills", lib::ekMemo, 2, cell, cell},
      {"date fills", lib::ekDate, 1, cell, cell},
      {"combo centred at its height", lib::ekCombo, 0, cell, QRect(10, 20, 100, 20)},
      {"combo in a flat cell", lib::ekCodeTree, 0, QRect(10, 0, 100, 18), QRect(10, 0, 100, 20)},
      {"combo taller than the cell", lib::ekCodeTree, 0, QRect(10, 30, 100, 10),
       QRect(10, 25, 100, 20)},
  };
  // 14 is the text height and 20 the combo height. Bottom gives 20 + 21 - 14 = 27; the low combo
  // cell gives 30 + (10 - 20) / 2 = 25, while the flat cell at the top stays at 0 instead of going
  // to -1.
  for (const auto &c : cases)
    EXPECT_EQ(PlaceEditorRect(c.kind, c.align, c.cell, 14, 20), c.placed) << c.what;
}

} // namespace
} // namespace controls
