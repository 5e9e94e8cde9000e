// TFxqRectChangeFactory: a sheet's analysis areas following one change of
// its grid's rows or columns. Each line of an area stands for a condition
// or an indicator (by the area's orientation), so an area that a change
// crosses gains or loses the matching entries besides moving or growing.
// An area left without lines is dropped; the others keep their order.
#pragma once

#include <cstdint>

namespace taskmodel {
class TReport;
}

namespace designer::model {

class TFxqRectChangeFactory {
public:
  enum : std::uint8_t {
    ckRowsBefore = 0,
    ckColsBefore = 1,
    ckRowsAfter = 2,
    ckColsAfter = 3,
    ckRowsDeleted = 4,
    ckColsDeleted = 5
  };

  explicit TFxqRectChangeFactory(taskmodel::TReport &sheet) : sheet_(sheet) {}

  // Insertions and deletions, of rows or of columns, before or after the
  // position (deletions always count as before).
  static std::uint8_t ChangeKind(bool insert, bool rows, bool before);

  std::uint8_t Kind = ckRowsBefore;
  int Count = 0;
  int Position = 0;

  void Apply();

private:
  taskmodel::TReport &sheet_;
};

// What the grid calls after it inserted `count` rows (or columns) before
// or after `position`, or deleted them from `position` on.
bool AreasInsertLines(taskmodel::TReport &sheet, bool rows, int position, bool before, int count);
bool AreasDeleteLines(taskmodel::TReport &sheet, bool rows, int position, int count);

} // namespace designer::model
