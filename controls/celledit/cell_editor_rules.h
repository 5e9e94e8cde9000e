// Rules of the in-cell editor that need no display: which keys an editing
// control hands back to its grid (so that the arrows, Tab, Enter and Esc
// move between cells while the caret cannot go further) and where the
// control sits in the cell's rectangle.
#pragma once

#include <QRect>

#include <cstdint>

#include "lib/class/editor_kinds.h"

namespace controls {

// Where the caret of the active control stands.
struct TEditorCaret {
  // The active control is the edit field (kinds 0 and 1).
  bool EditField = false;
  bool HasSelection = false;
  int Pos = 0;
  int Length = 0;
  bool OnFirstLine = true;
  bool OnLastLine = true;
};

// Whether a key (virtual-key code) goes to the grid instead of the control.
bool EditorForwardsKey(lib::TEditorKind kind, const TEditorCaret &caret, std::uint16_t key,
                       bool ctrlDown);

// The control's rectangle for a cell rectangle. A single-line edit field
// sits at the layout's vertical alignment (TLayout: 0 top fills the cell, 1
// bottom, 2 centre) with its text height, 2 pixels in from the left; combo
// boxes keep their own height, centred; the other controls fill the cell.
QRect PlaceEditorRect(lib::TEditorKind kind, int verticalAlignment, const QRect &cell,
                      int textHeight, int comboHeight);

} // namespace controls
