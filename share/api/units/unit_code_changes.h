// Changing one unit's codes in the tables of a data set: its unit code
// (USERID) in every report table, its parent code (UPID), its taxpayer and
// credit codes in the unit list, period by period.
//
// A period goes ahead only when the unit's record is there (and, when
// asked, still carries the name the caller saw) and the new unit code is
// free; otherwise the update log says why and the period is left alone.
// The periods that go ahead change together, through RecodeUnitInTables
// (unit_records.h): every record is locked first, and a failure while
// writing puts back every value already written, so the tables hold all
// of the change or none of it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "taskmodel/reports/report.h"
#include "taskmodel/tables/rp_dataset.h"

namespace taskmodel {

inline constexpr const char *UnitNameDiffersText = "现有用户：";
inline constexpr const char *UnitNameDiffersTail = " 的用户名称不一致";
// Titles of the unit-list cells that hold the credit and taxpayer codes.
inline constexpr const char *CreditCodeCellTitle = "TYSHXYDM";
inline constexpr const char *TaxpayerCodeCellTitle = "NSRSBH";

// What changes for one unit. Codes that stay the same are given equal.
struct TUnitCodeChange {
  std::string OldName;
  bool CheckName = false;
  // 3: the taxpayer code is kept in the unit list as well.
  int UnitTypeFlag = 0;
  std::string OldTaxpayerCode, NewTaxpayerCode;
  std::string OldCreditCode, NewCreditCode;
  std::string OldParent, NewParent;
  std::string Btype = "0";
  std::string OldId, NewId;
};

// The tables of the data set and the services the change uses.
struct TUnitCodeTables {
  // The unit-list report and its table in the data set.
  const TReport *UnitReport = nullptr;
  TRpDataset *UnitTable = nullptr;
  // Every report table of the data set (the unit table among them).
  std::vector<TRpDataset *> ReportTables;
  int UnitCodeWidth = 18;
  int BbqKind = 0;
  // Whether a code is a valid unified social credit code (the reporting
  // units' rule); without one no code is.
  std::function<bool(std::string_view)> IsCreditCode;
  // The update log's lines.
  std::function<void(const std::string &)> Log;
  // Called after each table is changed; may raise, which undoes the
  // whole change (TUnitRecode::OnTableDone).
  std::function<void(TRpDataset &)> OnTableDone;
  // The task folder, where the change keeps its journal (TUnitRecode).
  std::string JournalFolder;
};

// Applies the change in the periods given; true when anything changed.
// Raises (changing nothing) when a record is locked by another program or
// a report table other than the unit list already holds the new code.
bool ChangeUnitCodes(const TUnitCodeTables &tables, const std::vector<std::string> &periods,
                     const TUnitCodeChange &change);

} // namespace taskmodel
