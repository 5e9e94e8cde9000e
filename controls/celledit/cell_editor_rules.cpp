/*
 * Settles, from plain values and without touching a widget, which keys leave the cell editor for
 * the grid and what rectangle the editor takes. The two functions share no state and can be called
 * in either order.
 */
#include "controls/celledit/cell_editor_rules.h"

#include <cmath>

#include "controls/window/virtual_keys.h"

namespace controls {

namespace {

constexpr int kCellEditIndent = 2;
constexpr int kVerticalBottom = 1;
constexpr int kVerticalCentre = 2;

} // namespace

bool EditorForwardsKey(lib::TEditorKind kind, const TEditorCaret &caret, std::uint16_t key,
                       bool ctrlDown) {
  if (!caret.EditField)
    return key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE;
  // With a selection no key is forwarded, Tab and Escape included, so this test has to come before
  // the switch.
  if (caret.HasSelection)
    return false;
  switch (key) {
  case VK_TAB:
  case VK_ESCAPE:
    return true;
  case VK_RETURN:
    return kind != lib::ekMemo;
  case VK_LEFT:
    return caret.Pos == 0;
  case VK_UP:
    return caret.OnFirstLine;
  case VK_RIGHT:
    return caret.Pos >= caret.Length;
  case VK_DOWN:
    return caret.OnLastLine;
  case VK_DELETE:
    return ctrlDown;
  default:
    return false;
  }
}

QRect PlaceEditorRect(lib::TEditorKind kind, int verticalAlignment, const QRect &cell,
                      int textHeight, int comboHeight) {
  // Exclusive bottom edges, as the cell rectangles are kept.
  int top = cell.y();
  int bottom = cell.y() + cell.height();
  switch (kind) {
  case lib::ekEdit: {
    if (verticalAlignment == kVerticalCentre) {
      const int height = bottom - top;
      // Text as tall as the cell or taller keeps the full cell. Otherwise, with height 20 and
      // textHeight 14, the offset is 10 - 7.5 = 2.5, which rounds to 2, and the field becomes 15
      // high.
      if (textHeight < height) {
        // Half-way rounding to even, as the placement always rounded.
        top += static_cast<int>(std::nearbyint(height / 2.0 - (textHeight + 1) / 2.0));
        bottom = top + textHeight + 1;
      }
    } else if (verticalAlignment == kVerticalBottom) {
      top = bottom - textHeight;
    }
    return QRect(cell.x() + kCellEditIndent, top, cell.width() - kCellEditIndent, bottom - top);
  }
  case lib::ekCombo:
  case lib::ekComboList:
  case lib::ekCodeTree:
  case lib::ekCheckedCodeTree: {
    top += (cell.height() - comboHeight) / 2;
    // A combo slightly taller than a cell at y 0 would start above it: (20 - 22) / 2 gives -1,
    // moved to 0.
    if (top == -1)
      top = 0;
    return QRect(cell.x(), top, cell.width(), comboHeight);
  }
  default:
    return cell;
  }
}

} // namespace controls
