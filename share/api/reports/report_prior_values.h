// The prior-period buffer: for each report, the cells its formulas read a
// number of periods back ("@-1A1": A1 one period earlier), grouped by that
// offset, with the value each cell held in the unit's record of that
// period. Loading a unit fills the values with one seek per offset instead
// of one per reference.
//
// Life cycle: references are registered while formulas are prepared;
// LoadPriorValues runs for each unit shown; Clear frees everything.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"

namespace taskmodel {

struct TCellBufItem {
  int Offset = 0;
  TDataCell *Cell = nullptr;
  std::string Value;
};

class TPriorValueBuffer {
public:
  // A reference "@-<n><cell>" ("@-2R2->B3"): the cell is kept once under
  // the offset n for the report it lies on (the one it names, else
  // `report`). False for a text without "@-" or naming no data cell.
  bool RegisterPriorRef(TReport &report, std::string_view text);
  // For each offset kept for the report: seeks the unit's record of the
  // period that many periods before the key's in the table, and each cell
  // takes its field's value there, "NULL" when there is none. The table's
  // tag and record are kept.
  void LoadPriorValues(const TReport &report, TRpDataset &table, const TReportRecordKey &key,
                       int bbqKind, int unitCodeWidth);
  // The value loaded for the cell at the offset; nullptr when not kept.
  const std::string *PriorValue(const TDataCell &cell, int offset) const;
  void Clear() { reports_.clear(); }

private:
  // By report, then by offset.
  std::map<const TReport *, std::map<int, std::vector<TCellBufItem>>> reports_;
};

} // namespace taskmodel
