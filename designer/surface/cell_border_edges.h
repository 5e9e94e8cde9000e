// The border definition the cell property dialog edits for a cell or a
// block: six edges (1 left, 2 right, 3 top, 4 bottom, 5 inner horizontal,
// 6 inner vertical; the inner ones only for a block), each with a changed
// flag and a line, and their writing into the grid. A line a block edge
// shares with a neighbouring block is written on both sides, so the two
// never disagree.
#pragma once

#include <array>
#include <set>

#include "designer/model/model_grid.h"
#include "taskmodel/model/model_stream.h"

namespace designer::surface {

enum : int { beLeft = 1, beRight = 2, beTop = 3, beBottom = 4, beInnerH = 5, beInnerV = 6 };
inline constexpr int BorderEdgeCount = 6;
// No line: colour 0, width 0, style 5.
inline constexpr taskmodel::TLineRecord NoBorderLine{0, 0, 5};

struct TBordersdef {
  bool Block = false;
  std::array<bool, BorderEdgeCount> Changed{};
  std::array<taskmodel::TLineRecord, BorderEdgeCount> Lines{};

  const taskmodel::TLineRecord &Line(int edge) const {
    return Lines.at(static_cast<std::size_t>(edge - 1));
  }
  bool EdgeChanged(int edge) const { return Changed.at(static_cast<std::size_t>(edge - 1)); }
  // Edges 5 and 6 only for a block.
  bool HasEdge(int edge) const { return edge >= 1 && edge <= (Block ? 6 : 4); }
  void SetLine(int edge, const taskmodel::TLineRecord &line);
  bool BordersChanged() const;
};

// The definition of the block's rectangle (or one cell's block): a side
// shows its line when every cell along it has the same line (colour,
// width and style), else no line; inner lines start as no line.
TBordersdef BordersOf(const model::TRPdatagrid &grid, const model::TSel &rect, bool block);

// Writes the changed edges into the main cells of the rectangle's grid
// positions and the neighbours sharing them. The caller has recorded the
// main cells within the rectangle for undo; the neighbours outside it are
// recorded here before their first change and kept in `recorded` (an undo
// step puts its records back in order, so a second record would bring
// back a changed state).
void ApplyBorders(model::TRPdatagrid &grid, const model::TSel &rect, const TBordersdef &def,
                  std::set<const model::TRPCell *> &recorded);

} // namespace designer::surface
