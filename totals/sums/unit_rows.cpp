/*
 * Lifts the table's range and row filter for the length of one lookup, lets UnitRecordNumbers find
 * the unit's rows, and leaves the table as it was.
 */
#include "totals/sums/unit_rows.h"

#include <functional>
#include <utility>

#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/units/unit_records.h"

namespace totals {

std::vector<long> UnitRowsPastRange(taskmodel::TRpDataset &rows, const std::string &bbq,
                                    const std::string &unitId, const std::string &btype,
                                    int width) {
  if (!rows.Active())
    return {};
  // Declared before the lift and so destroyed after it: the position is restored once range and
  // filter are back.
  taskmodel::TRpPositionScope keep(rows, taskmodel::MainIndexTag);
  struct TRangeLift {
    explicit TRangeLift(taskmodel::TRpDataset &table)
        : Table(table), Range(table.Scope()), Filter(std::move(table.OnFilterRecord)) {
      // The filter was moved out above, which leaves the member unspecified, so it is also set to
      // null.
      table.SetScope(std::string(), std::string());
      table.OnFilterRecord = nullptr;
    }
    ~TRangeLift() {
      Table.OnFilterRecord = std::move(Filter);
      Table.SetScope(Range.first, Range.second);
    }
    taskmodel::TRpDataset &Table;
    std::pair<std::string, std::string> Range;
    std::function<bool(xbase::TCBTable &)> Filter;
  } lift(rows);
  return taskmodel::UnitRecordNumbers(rows, bbq, unitId, btype, width);
}

} // namespace totals
