// TDoWithCellsPro: whether a target region's merged blocks are built like
// the copied ones, and which copied block goes to which target block.
// Each side is walked from its top-left block, down each column first and
// then to the right, and every block it meets gets the next free place of
// a logical grid; where a place is taken already the blocks behind it
// move one on, and a place pushed out so is counted as one that cannot be
// copied (the clerk is told how many). Two sides are alike when they hold
// as many blocks and take the same logical places.
#pragma once

#include <cstdint>
#include <vector>

namespace designer::surface {

// Merge marks (CellEdgeFlags) of a rectangle, indexed [column][row] from 0.
struct TInputCellsPro {
  std::vector<std::vector<std::uint8_t>> Marks;
  int Cols() const { return static_cast<int>(Marks.size()); }
  int Rows() const { return Marks.empty() ? 0 : static_cast<int>(Marks[0].size()); }
};

struct TCellPair {
  int SourceCol, SourceRow, TargetCol, TargetRow;
  bool operator==(const TCellPair &) const = default;
};

struct TDoWithCellsPro {
  // Walks both sides.
  TDoWithCellsPro(const TInputCellsPro &source, const TInputCellsPro &target);
  bool Alike = false;
  // Places that cannot be copied, summed over both walks.
  int Lost = 0;
  // Physical positions, from 0, in logical order (by row, then column).
  std::vector<TCellPair> Pairs;
};

} // namespace designer::surface
