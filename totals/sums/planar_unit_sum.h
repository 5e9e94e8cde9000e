// Totals of one variable-length table for one summary unit, by the
// report's totals mode:
//
//   0  one data row and the total row: the sums of the lower units' total
//      rows
//   2  one data row per lower unit that has data rows, carrying its
//      total-row numbers, its name and code; the total row sums them
//   3  one row per top-level code, holding the sums of the codes below it
//   4  one row per code; with subtotals also a subtotal row (OPTION "1")
//      for every ancestor code, which the total row does not count
//
//   1  every direct lower unit's data rows listed (with the task's option
//      of subtotals also its total row, as a row "小计" marked "A"); the
//      unit's old rows are reused in place, the surplus deleted
//
// Codes listed as special are written but neither counted nor rolled up.
//
// Invariants: the summary unit's old rows go only when its new rows are
// ready and every sum fits its field: a sum too wide refuses the unit with
// the message naming unit, report and cell, its old rows untouched; a stop
// while the lower units are read leaves them as they were.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace calc {
class TTaskCalc;
}
namespace taskmodel {
class TDataCell;
class TReport;
class TReportTable;
class TRpDataset;
} // namespace taskmodel

namespace totals {

class TPlanarUnitSum {
public:
  // `units` is the unit report's table; the run's period and code width.
  TPlanarUnitSum(calc::TTaskCalc &calc, taskmodel::TReport &report, taskmodel::TReportTable &table,
                 const std::string &period, int width);

  // Modes 0 to 4 take part; unknown modes do not.
  static bool TakesPart(const taskmodel::TReport &report);

  // One lower unit (its code, type and name); `units` stands on its record
  // (formulas of the gather filter read it).
  void Accumulate(const std::string &code, const std::string &btype, const std::string &name);
  // Plans the summary unit's rows and checks every sum against its field
  // (raises the too-wide message, writing nothing); `units` (the unit
  // report's table) gives mode 1 the lower units.
  void Plan(const std::string &code, const std::string &name, taskmodel::TRpDataset &units);
  // Replaces the unit's rows with the planned ones.
  void Write();

private:
  struct TMemRow {
    std::string Name;
    std::vector<long double> Values; // by field
    std::vector<std::string> Texts;  // by field
  };
  struct TPlannedRow {
    std::vector<std::pair<int, std::string>> Fields; // field index, text
    bool Total = false;
  };

  TMemRow &RowNamed(std::vector<TMemRow> &rows, const std::string &name) const;
  void AddFloats(TMemRow &row, taskmodel::TRpDataset &source) const;
  bool IsSpecial(const std::string &code) const;
  std::string FitText(int field, long double value) const;
  void PlanRows(const std::vector<TMemRow> &rows, bool subtotal);
  void RollUp(std::vector<TMemRow> &rollUp) const;
  void PlanKey(TPlannedRow &row, const std::string &option, const std::string &ishj) const;
  void PlanListing(taskmodel::TRpDataset &units);
  void WriteListing();

  calc::TTaskCalc &calc_;
  taskmodel::TReport &report_;
  taskmodel::TReportTable &table_;
  std::string period_;
  int width_;
  int mode_;
  taskmodel::TDataCell *codeCell_ = nullptr;
  std::vector<std::string> fieldNames_;
  std::vector<bool> isFloat_;
  std::vector<taskmodel::TDataCell *> cellOfField_;
  std::vector<TMemRow> rows_;
  // Rows of mode 2, listed per lower unit.
  std::vector<TPlannedRow> listed_;
  std::vector<long double> totals_;
  std::vector<TPlannedRow> plan_;
  // Mode 1: the planned total row, when the sheet has one.
  bool hasTotalRow_ = false;
  std::string unitCode_;
  std::string unitName_;
};

} // namespace totals
