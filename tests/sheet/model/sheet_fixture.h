// Small in-memory reports for the sheet's tests: a fake task, a grid of
// labels and data cells, merging, a host whose state the test sets and a
// report that counts change notices.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"
#include "sheet/model/sheet/sheet_model.h"
#include "taskmodel/reports/report.h"
#include "tests/support/report_blocks.h"

namespace sheettest {

using namespace taskmodel;

class SheetFakeTask : public IReportTask {
public:
  std::map<std::string, TReport *> Reports;
  std::string DataSet = "main";
  std::string Bbq = "2024----";
  bool QueryMode = false;
  std::string UnitReportName() const override { return "UNITS"; }
  TReport *ReportByName(std::string_view name) const override {
    auto it = Reports.find(gbk::UpperCase(name));
    return it == Reports.end() ? nullptr : it->second;
  }
  std::string DataSetName() const override { return DataSet; }
  std::string CurrentBbq() const override { return Bbq; }
  bool IsQueryInputMode() const override { return QueryMode; }
  std::map<std::string, const ICellCodeGroup *> Groups;
  const ICellCodeGroup *CodeGroup(std::string_view name) const override {
    auto it = Groups.find(std::string(name));
    return it == Groups.end() ? nullptr : it->second;
  }
  int BalanceBits = 0;
  std::string Btype = "0";
  std::string Adjust;
  bool CrossSelection = false;
  int BalanceStateBits() const override { return BalanceBits; }
  std::string CurrentBtype() const override { return Btype; }
  std::string AdjustStr() const override { return Adjust; }
  bool CrossReportSelection() const override { return CrossSelection; }
  std::string AuditDetail;
  std::string AuditDetailReportName() const override { return AuditDetail; }
};

class SheetFakeHost : public sheet::model::ISheetHost {
public:
  sheet::model::TSheetEditState State;
  sheet::model::TReportOrigin Origin;
  std::vector<std::string> LockedCells;
  std::vector<TCellRange> Picks;
  int QueryFinished = 0;
  SheetFakeHost() {
    State.CurrentBbq = "2024----";
    State.CurrentUnitId = "0001";
    State.CurrentUnitType = "0";
  }
  sheet::model::TSheetEditState EditState() const override { return State; }
  sheet::model::TReportOrigin OriginOf(const TReport &) const override { return Origin; }
  bool IsLockedByCondition(TReport &, TMainCell &cell) override {
    for (const std::string &name : LockedCells)
      if (name == cell.GetName())
        return true;
    return false;
  }
  void QueryInputFinished(bool) override { ++QueryFinished; }
  void CellsPicked(const TCellRange &range) override { Picks.push_back(range); }
};

// A report that lists the cells whose change notice it had (the
// calculating report recalculates from that notice).
class SheetCountingReport : public TReport {
public:
  using TReport::TReport;
  std::vector<std::string> Changed;
  void CellChanged(TDataCell &cell) override { Changed.push_back(cell.Owner->CellName()); }
};

inline void MergeCells(TReport &report, int row, int col, int rows, int cols) {
  testsupport::MergeBlock(report, row, col, rows, cols);
}

inline TMainCell *Cell(TReport &report, const char *name) {
  TCell *position = report.CellByRef(name);
  return position ? position->LinkedMaincell() : nullptr;
}

// A report "R1" of rows x cols positions, 20 pixels high and 60 wide; the
// first row and first column are labels "r<row>c<col>", every other
// position a numeric data cell with 2 decimals.
struct SheetReport {
  SheetFakeTask task;
  SheetCountingReport report{&task};
  explicit SheetReport(int rows = 4, int cols = 4) {
    report.Name = "R1";
    report.SetGridSize(rows, cols, 20, 60);
    task.Reports["R1"] = &report;
    int id = 0;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        TMainCell *main = report.CellAt(r, c)->MainCell();
        if (r == 0 || c == 0) {
          main->SetLabelText("r" + std::to_string(r) + "c" + std::to_string(c));
        } else {
          TDataCell *data = main->DataCell();
          data->Id = ++id;
          data->DataType = dtNumeric;
          data->Len = 12;
          data->Dec = 2;
        }
      }
    for (auto &border : report.CellAt(0, 0)->MainCell()->Borders)
      border = {0, 1, 0};
    report.AfterLoad();
  }
  // Binds positions again after merging or changing kinds.
  void Rebind() { report.AfterLoad(); }
  TMainCell *operator[](const char *name) { return Cell(report, name); }
};

} // namespace sheettest
