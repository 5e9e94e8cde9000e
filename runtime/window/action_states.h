// The rule that decides, after every change, which of the main window's
// actions are visible and enabled: a function of a plain record of what the
// window, the task and the current sheet are in, so the window only gathers
// the facts and applies the answer.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace taskmodel {
class TReport;
}

namespace runtime {

// What the rule reads. Sheet facts are about the current sheet and its
// current cell.
struct TActionStateInput {
  bool TaskOpen = false;
  // A visible stay-on-top tool window other than the about box and the
  // audit window.
  bool Blocked = false;
  bool UndoEmpty = true;
  bool RedoEmpty = true;

  // Current report: its kind (0 … 6), -1 without one.
  int ReportKind = -1;
  bool DynamicAnalysis = false;
  bool GridHasCurrentCell = false; // variable-length grid with a current cell
  bool RestrictedSheet = false;    // temporary indicator table, same-unit set report
  bool PivotOpen = false;          // the indicator pivot tool is open
  bool UnitReport = false;
  bool DataReport = false;
  bool ReportModified = false; // unsaved changes
  bool HasInitPlans = false;
  bool CanEditSortArea = false;
  bool CanDeleteSortArea = false;
  bool HasFloatBackup = false;
  bool SamebbhToolApplies = false;
  // Current cell.
  bool HeadCell = false;
  bool CellHasDefault = false;
  bool CellIsDelayedRoot = false;
  bool CellCanBeDelayedRoot = false;

  // Task.
  bool UnitCurrent = false; // a current unit code
  std::string CurrentBtype;
  std::string DataSetName = "Main";
  bool BaseInstallation = false;
  bool SdmsTask = false;
  bool SdmsTopUnit = false;
  bool QueryInputMode = false;
  bool HasQbeConditions = false;
  bool RoundBalance = false; // any balance state flag
  bool SelectiveTotalView = false;
  bool Protected = false;
  bool ReadonlyLogin = false;
  bool RegUserSet = false;
  bool PasswordNeeded = false;
  bool HighlightBalanceRoots = false;
  bool CrossReportSelection = false;
  bool AllowsPeriodOlap = false;
};

struct TActionState {
  bool Visible = true;
  bool Enabled = false;
};

// One state per action of ActionCatalogue(), in its order.
std::vector<TActionState> ComputeActionStates(const TActionStateInput &in);

// Whether a context-menu action passes the sheet rule (task open).
bool PassesSheetRule(const std::string &name, bool enabled, const TActionStateInput &in);

// Whether the report's sort areas can be defined or edited, and deleted,
// at its selection; the analysis side gives it (both false meanwhile).
using TSortAreaStateSource = std::function<std::pair<bool, bool>(const taskmodel::TReport &)>;
void RegisterSortAreaStateSource(TSortAreaStateSource source);
std::pair<bool, bool> SortAreaStatesOf(const taskmodel::TReport &report);

// Whether the report is a refreshed floating table whose definition was
// kept; the analysis side gives it (false meanwhile).
using TFloatBackupSource = std::function<bool(const taskmodel::TReport &)>;
void RegisterFloatBackupSource(TFloatBackupSource source);
bool FloatBackupOf(const taskmodel::TReport &report);

// The caption of the data-reading command: another program's data for the
// SDMS tasks.
std::string LoadDataCaption(bool sdmsTaskOpen);

} // namespace runtime
