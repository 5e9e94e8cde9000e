#include "designer/surface/structure_match.h"

#include <algorithm>
#include <memory>

namespace designer::surface {

namespace {

constexpr std::uint8_t kMainCellMarks = 2 | 8; // top and left edge of a block

struct TWalkSlot {
  int Col = 0, Row = 0;
  bool Assigned = false;
};

// One side's walk. Slots, main flags and visited flags are kept by column
// (index col * rows + row).
class TStructureWalk {
public:
  explicit TStructureWalk(const TInputCellsPro &cells)
      : cols_(cells.Cols()), rows_(cells.Rows()), slots_(static_cast<std::size_t>(cols_ * rows_)),
        flags_(static_cast<std::size_t>(cols_ * rows_), 0) {
    std::uint8_t *flag = flags_.data();
    for (const std::vector<std::uint8_t> &column : cells.Marks)
      for (const std::uint8_t marks : column)
        if ((marks & kMainCellMarks) == kMainCellMarks) {
          *flag++ = kMain;
          ++Mains;
        } else {
          ++flag;
        }
    if (cols_ == 0 || rows_ == 0)
      return;
    slots_[0] = {0, 0, true};
    flags_[0] |= kVisited;
    Walk(0, 0, 0, 0);
  }

  const TWalkSlot &Slot(int lcol, int lrow) const {
    return slots_[static_cast<std::size_t>(lcol * rows_ + lrow)];
  }
  int Cols() const { return cols_; }
  int Rows() const { return rows_; }
  int Mains = 0;
  int Lost = 0;

private:
  static constexpr std::uint8_t kMain = 1, kVisited = 2;

  // The logical line through `first` along `stride` (1 down a column, the
  // row count along a row): from the slot `from` on, the places after it
  // that are taken move one on (a taken place so overwritten is lost), and
  // the slot after `from` takes the new block.
  void Place(TWalkSlot *first, std::ptrdiff_t stride, int from, int count, TWalkSlot block) {
    int j = from;
    while (j + 1 < count && first[(j + 1) * stride].Assigned)
      ++j;
    if (j < count - 1)
      for (int k = from + 1; k <= j; ++k) {
        TWalkSlot &next = first[(k + 1) * stride];
        if (next.Assigned)
          ++Lost;
        next = {first[k * stride].Col, first[k * stride].Row, true};
      }
    first[(from + 1) * stride] = block;
  }

  // Takes the first main block along the line that is not visited yet.
  // The walk from a block visits every block below it in its column (and
  // every block right of it in its row), so the rest of the line is
  // visited by the time that walk returns.
  int NextUnvisited(std::uint8_t *at, std::ptrdiff_t stride, int from, int count) {
    for (int i = from + 1; i < count; ++i) {
      std::uint8_t &flag = at[(i - from) * stride];
      if (flag == kMain) {
        flag |= kVisited;
        return i;
      }
    }
    return -1;
  }

  void Walk(int col, int row, int lcol, int lrow) {
    std::uint8_t *at = flags_.data() + col * rows_ + row;
    TWalkSlot *slotAt = slots_.data();
    if (const int r = NextUnvisited(at, 1, row, rows_); r >= 0) {
      Place(slotAt + lcol * rows_, 1, lrow, rows_, {col, r, true});
      Walk(col, r, lcol, lrow + 1);
    }
    if (const int c = NextUnvisited(at, rows_, col, cols_); c >= 0) {
      Place(slotAt + lrow, rows_, lcol, cols_, {c, row, true});
      Walk(c, row, lcol + 1, lrow);
    }
  }

  int cols_, rows_;
  std::vector<TWalkSlot> slots_;
  std::vector<std::uint8_t> flags_;
};

} // namespace

TDoWithCellsPro::TDoWithCellsPro(const TInputCellsPro &source, const TInputCellsPro &target) {
  // Sides built alike walk alike: one walk serves both.
  const bool same = source.Marks == target.Marks;
  const TStructureWalk from(source);
  const TStructureWalk *to = &from;
  std::unique_ptr<TStructureWalk> other;
  if (!same) {
    other = std::make_unique<TStructureWalk>(target);
    to = other.get();
  }
  Lost = from.Lost + to->Lost;
  if (from.Mains != to->Mains)
    return;
  const int cols = std::min(from.Cols(), to->Cols()), rows = std::min(from.Rows(), to->Rows());
  // Row by row, the order in which the cells lie.
  Pairs.reserve(static_cast<std::size_t>(from.Mains));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const TWalkSlot &a = from.Slot(c, r), &b = to->Slot(c, r);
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
