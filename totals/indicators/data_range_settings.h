// The value ranges of the task's numeric cells ("取值范围设置") without a
// window: the ranges listed, added, changed and removed, which of them
// take part in the checks and how strictly. Confirming writes the ranges
// into the cells (their reports' definitions to be saved) and the choice
// into the check engine's range selection ("datarange.txt").
//
// A range is keyed by its cell's full name ("REPORT->CELL", case
// ignored): a cell has one range at most.
#pragma once

#include <string>
#include <vector>

namespace calc {
class TDataRangeSelect;
}
namespace taskmodel {
class TTask;
}

namespace totals {

inline constexpr const char *DataRangeSetCaption = "取值范围设置";
inline constexpr const char *DataRangeEditCaption = "指标范围编辑";
inline constexpr const char *RangeCellMissingText = "指标:%s不存在!";
inline constexpr const char *RangeCellNotNumericText = "指标:%s不是数值型表元!";
inline constexpr const char *RangeCellListedText = "指标:%s已经存在!";
inline constexpr const char *RangeIndicatorEmptyText = "指标不能为空!";

struct TDataRangeItem {
  std::string Caption;
  std::string Range;
  std::string FullName;
  bool Checked = true;
};

class TDataRangeSettings {
public:
  // The ranges the task's data reports hold, ticked as `select` counts
  // them; the mode as it holds it.
  TDataRangeSettings(taskmodel::TTask &task, const calc::TDataRangeSelect &select);

  // The cell the reference names in the unit-list report (another report
  // when qualified) gets the range; raises the refusals above with the
  // reference typed.
  void Add(const std::string &reference, const std::string &range);
  void CheckAll(bool on);
  // The ranges into the cells, every data report with numeric cells
  // marked changed, and the ticked ranges and the mode into `select`
  // (saved). A protected task or a read-only login is refused first.
  void Apply(calc::TDataRangeSelect &select) const;
  // 0: ranges take no part; 1 logical; 2 reasonableness.
  int Mode() const { return TakesPart ? (Logical ? 1 : 2) : 0; }

  std::vector<TDataRangeItem> Items;
  bool TakesPart = false;
  bool Logical = true;

private:
  bool Listed(const std::string &fullName) const;
  taskmodel::TTask &task_;
};

} // namespace totals
