// Switching the data set the main window shows, and bringing the period
// and unit that were current back after the switch.
//
// A task keeps its report tables in one folder per data set ("<task
// folder>\data\<set>\"). The main window shows one set at a time: its unit
// list (a table over the set's unit-list table, ranged to one period), the
// period combo (item 0 "新增...", then one item per period of the set) and
// the workbook. TDataSetSwitch holds the rules; the main window shows what
// they decide through IDataSetView.
//
// After every switch the task has no query conditions and no query
// result, the unit list is in browse mode and the filter label is empty,
// also when opening the new set failed.
#pragma once

#include <string>
#include <vector>

#include "runtime/unitpanel/unit_locate.h"

namespace runtime {

class TOstrelSession;

inline constexpr const char *AddPeriodItem = "新增...";
inline constexpr const char *MainSetName = "Main";
inline constexpr const char *BalanceSetName = "Main_PH";
inline constexpr const char *NoBalanceSetText = "舍位平衡数据集不存在！";

// The main window's unit list, period combo, unit tree and workbook.
class IDataSetView {
public:
  virtual ~IDataSetView() = default;
  virtual void SetBusy(bool busy) = 0;
  // Off while the unit list is repositioned in bulk: scrolling it then
  // neither posts the sheets nor moves the workbook.
  virtual void SetScrollHandling(bool on) = 0;
  virtual void CloseUnitList() = 0;
  // Opens the unit list on the table (index "MainIndex").
  virtual void OpenUnitList(const std::string &tablePath) = 0;
  // Ranges the unit list to the period and refreshes it.
  virtual void RangeUnitList(const std::string &period) = 0;
  virtual void RefreshUnitList() = 0;
  // Seeks the "MainIndex" key; the list stays where it is when it is not
  // found.
  virtual void SeekInUnitList(const std::string &key) = 0;
  virtual void ClearUnitSelection() = 0;
  // The current record of the unit list; all empty when the list is.
  virtual TUnitRow CurrentUnitRow() = 0;
  virtual void RebuildUnitTree(const std::string &period) = 0;
  // Whether the unit panel shows the tree (else the list).
  virtual bool IsUnitTreeShown() const = 0;
  virtual void ShowCurrentUnitInPanel() = 0;
  // The period combo's items and selection (-1: none).
  virtual void ShowPeriods(const std::vector<std::string> &items, int selected) = 0;
  virtual int SelectedPeriodItem() const = 0;
  virtual void SelectPeriodItem(int index) = 0;
  // Sets the task's current period, unit, type and parent and reloads the
  // sheets.
  virtual void MoveBookToUnit(const std::string &period, const std::string &upid, bool force,
                              const std::string &btype, const std::string &unitId) = 0;
  // Browsing and changing the units (the unit panel's filter command).
  virtual void BrowseUnits() = 0;
  virtual void ClearFilterLabel() = 0;
  virtual void UpdateCaption() = 0;
  virtual void PostChanges() = 0;
  virtual void UpdateActionStates() = 0;
  // The selective-totals result is shown; leaving it clears its mark and
  // reloads the sheets.
  virtual bool ShowsSelectiveTotals() const = 0;
  virtual void LeaveSelectiveTotals() = 0;
};

class TDataSetSwitch {
public:
  TDataSetSwitch(TOstrelSession &session, IDataSetView &view);

  // Makes the set current and shows its unit list and periods; the period
  // the combo selects is applied, so the panel and the sheets show the set.
  void ChangeDataset(const std::string &name);
  // The set's folder gets its tables first when it lacks the unit-list
  // table; then ChangeDataset. Always true.
  bool ChangeDir(const std::string &name);
  // Creates "<data root><name>\" and every data report's table in it that
  // is missing; existing tables stay as they are.
  void NewDataSet(const std::string &name);
  void FillPeriodCombo();
  // Applies the period chosen in the combo (ApplyPeriod without force).
  void ChangePeriod(bool showTree) { ApplyPeriod(showTree, false); }
  void ApplyPeriod(bool showTree, bool force);
  // Shows the unit of the current set at the period; false when there is
  // no such record (nothing moves).
  bool LocateUnit(const std::string &period, const std::string &unit, const std::string &type);
  void ReseekCurrentUnit(bool clearSelection);

  // The command that switches between the main set and the rounding-balance
  // set; raises NoBalanceSetText when that set has no folder.
  void SwitchBalanceSet();
  // The command that returns to the main set; leaves the selective-totals
  // view instead while it is shown.
  void ReturnToMainSet();

  // The period last shown while the main set was current.
  const std::string &MainSetPeriod() const { return mainPeriod_; }

private:
  void LoadSetPeriods();
  // Switches to the set and shows the remembered period and unit again.
  void SwitchKeepingPlace(const std::string &target);

  TOstrelSession &session_;
  IDataSetView &view_;
  std::string mainPeriod_;
};

} // namespace runtime
