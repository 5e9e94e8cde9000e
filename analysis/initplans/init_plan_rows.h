// Writing rows of cell values into a variable-length table for one unit and
// period (TCopyCellsCalcFactory), and the plan of typed rows that feeds it
// (TinitplaDataPlan_FixRows).
//
// The copier matches each source row against the unit's rows already in
// the table by the key pairs: a keyed copier updates the matching row's
// non-empty fields, otherwise (and always when unkeyed) the row is
// appended. Key values are compared in one normal form on both sides (a
// numeric cell's number with the cell's decimals, blank-padded to its
// width), so "5" in a source row finds the row that shows "5.00".
//
// Life cycle: one copier per run, made and freed by the plan.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "analysis/initplans/init_plans.h"

namespace taskmodel {
class TDataCell;
class TRpDataset;
} // namespace taskmodel

namespace analysis {

inline constexpr const char *CellMissingForInitText = "Can not find cell %s when initpladata!";
inline constexpr const char *NoKeyCellText = "没找到关键字";
inline constexpr const char *EmptyKeyCellText = "关键字表元的值不能为空!";
inline constexpr const char *NoColumnsChosenText = "没有指定导入哪些列!";
// Unit, report, cell, the cell's width in bytes.
inline constexpr const char *ValueTooWideText =
    "单位%s在报表%s的表元%s中的值超过了表元宽度(%s字节),没有写入任何数据!";

// The table of the run's report; raises when it is not open.
taskmodel::TRpDataset &InitPlanTable(const TInitPlanRun &run);
// Calls `row` on each of the unit's rows of the period (total rows left
// out), the table standing on the row, until it returns true; whether one
// did.
bool ForEachUnitRow(const TInitPlanRun &run, const std::function<bool()> &row);
// Appends a blank row of the unit, key fields set, not posted yet.
void BeginUnitRow(const TInitPlanRun &run);

struct TCopyCellinfo {
  std::string Source;
  std::string Dest;
  bool Key = false;
};
using TCopyCellinfos = std::vector<TCopyCellinfo>;

// "*" (a key) then "source>dest"; without ">" both are the same name.
TCopyCellinfo ParseCopyCellinfo(std::string_view text);

class TCopyCellsCalcFactory {
public:
  using TSourceRows = std::vector<std::vector<std::string>>;

  TCopyCellsCalcFactory(const TinitplaDataPlan &owner, TInitPlanRun &run, bool keyed,
                        bool rowNumberInKey);
  // Raises CellMissingForInitText, "<cell>不是报表<report>的表元或者不存在!",
  // NoKeyCellText and EmptyKeyCellText; rows written before stay. A value
  // wider than its character field raises ValueTooWideText before any row
  // is written: the table would cut it.
  int Execute();

  TCopyCellinfos Cells;
  std::function<void(TSourceRows &rows)> OnFillSourceRows;

private:
  taskmodel::TDataCell &DestCell(const TCopyCellinfo &pair) const;
  std::string KeyOfValues(const std::vector<std::string> &values) const;
  void LoadExistingRows();
  bool FindExistingRow(const std::string &key);
  void CheckTableKeyCells(const std::vector<std::string> &values) const;
  void CheckValueWidths(const TSourceRows &rows) const;
  int CopyRows(const TSourceRows &rows);
  std::string ReportText() const;
  taskmodel::TRpDataset &Table() const;

  const TinitplaDataPlan &owner_;
  TInitPlanRun &run_;
  bool keyed_;
  bool rowNumberInKey_;
  std::vector<std::string> existing_; // key texts of the unit's rows
};

class TinitplaDataPlan_FixRows : public TinitplaDataPlan {
public:
  std::string TypeName() const override { return "_fixrows"; }
  std::string ClassName() const override { return "TinitplaDataPlan_FixRows"; }
  std::string Caption() const override { return "自定义列表初始化数据行"; }
  std::string Hint() const override {
    return "根据您预先输入的行列数据，一般而言,预先输入的行列数据的行列数是固定的.";
  }
  std::string Description() const override;
  // Appends every row on each run.
  int FillRows(TInitPlanRun &run) override;

  std::vector<std::string> Cells;             // "*A3", ...
  std::vector<std::vector<std::string>> Rows; // one value per item of Cells

protected:
  void WriteOwnKeys(std::string &text) const override;
  void ReadOwnKeys(std::string_view text) override;
};

// A row's values joined by ","; a value holding "," or beginning with a
// double quote is quoted, so that it reads back whole.
std::string JoinPlanRowValues(const std::vector<std::string> &values);
std::vector<std::string> SplitPlanRowValues(std::string_view text);

} // namespace analysis
