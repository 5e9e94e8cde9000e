#include "designer/surface/structure_match.h"

#include <algorithm>

namespace designer::surface {

namespace {

constexpr std::uint8_t kMainMarks = 2 | 8; // top and left edge of a block

struct TSlot {
  int Col = 0, Row = 0;
  bool Assigned = false;
};

class TWalk {
public:
  explicit TWalk(const TInputCellsPro &cells)
      : cells_(cells), cols_(cells.Cols()), rows_(cells.Rows()),
        slots_(static_cast<std::size_t>(cols_ * rows_)),
        visited_(static_cast<std::size_t>(cols_ * rows_), false) {
    for (int c = 0; c < cols_; ++c)
      for (int r = 0; r < rows_; ++r)
        Mains += IsMain(c, r) ? 1 : 0;
    if (cols_ == 0 || rows_ == 0)
      return;
    Slot(0, 0) = {0, 0, true};
    Visited(0, 0) = true;
    Walk(0, 0, 0, 0);
  }

  TSlot &Slot(int lcol, int lrow) { return slots_[static_cast<std::size_t>(lcol * rows_ + lrow)]; }
  int Cols() const { return cols_; }
  int Rows() const { return rows_; }
  int Mains = 0;
  int Lost = 0;

private:
  bool IsMain(int col, int row) const {
    return (cells_.Marks[static_cast<std::size_t>(col)][static_cast<std::size_t>(row)] &
            kMainMarks) == kMainMarks;
  }
  std::vector<bool>::reference Visited(int col, int row) {
    return visited_[static_cast<std::size_t>(col * rows_ + row)];
  }

  // The logical line along one axis from the slot `from` on: the places
  // after it that are taken move one on (a taken place so overwritten is
  // lost), and the slot after `from` takes the new block.
  template <class TAt> void Place(TAt at, int from, int count, TSlot block) {
    int j = from;
    while (j + 1 < count && at(j + 1).Assigned)
      ++j;
    if (j < count - 1)
      for (int k = from + 1; k <= j; ++k) {
        if (at(k + 1).Assigned)
          ++Lost;
        at(k + 1) = {at(k).Col, at(k).Row, true};
      }
    at(from + 1) = block;
  }

  void Walk(int col, int row, int lcol, int lrow) {
    for (int r = row + 1; r < rows_; ++r)
      if (IsMain(col, r) && !Visited(col, r)) {
        Visited(col, r) = true;
        Place([&](int k) -> TSlot & { return Slot(lcol, k); }, lrow, rows_, {col, r, true});
        Walk(col, r, lcol, lrow + 1);
      }
    for (int c = col + 1; c < cols_; ++c)
      if (IsMain(c, row) && !Visited(c, row)) {
        Visited(c, row) = true;
        Place([&](int k) -> TSlot & { return Slot(k, lrow); }, lcol, cols_, {c, row, true});
        Walk(c, row, lcol + 1, lrow);
      }
  }

  const TInputCellsPro &cells_;
  int cols_, rows_;
  std::vector<TSlot> slots_;
  std::vector<bool> visited_;
};

} // namespace

TDoWithCellsPro::TDoWithCellsPro(const TInputCellsPro &source, const TInputCellsPro &target) {
  TWalk from(source), to(target);
  Lost = from.Lost + to.Lost;
  if (from.Mains != to.Mains)
    return;
  const int cols = std::min(from.Cols(), to.Cols()), rows = std::min(from.Rows(), to.Rows());
  for (int c = 0; c < cols; ++c)
    for (int r = 0; r < rows; ++r) {
      const TSlot &a = from.Slot(c, r), &b = to.Slot(c, r);
      if (a.Assigned != b.Assigned) {
        Pairs.clear();
        return;
      }
      if (a.Assigned)
        Pairs.push_back({a.Col, a.Row, b.Col, b.Row});
    }
  Alike = true;
}

} // namespace designer::surface
