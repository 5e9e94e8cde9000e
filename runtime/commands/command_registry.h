// The door through which command modules give the main window's commands
// their work. A module is a function that takes a TCommandRegistry and
// installs a handler for each action name it serves (ActionCatalogue()'s
// names, any case); what a handler needs of the window it reaches through
// ICommandHost, never through the window's own header, so that a module
// can be built, tested and added without knowing the window.
//
// Life cycle: the main window makes one registry, installs its own
// commands, then the runtime's modules, then every module a later part
// registered with RegisterCommandModule (in the order registered), so a
// later install replaces an earlier one. Running an action runs what is
// installed for it; an action without work says which part is missing.
// Whether an action is shown and its common enabled state are the rule of
// ComputeActionStates; a module may install with a handler the predicate
// that narrows when its command is enabled (ComputeStates).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/window/action_states.h"
#include "runtime/window/menu_file.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPrinter;
class QStatusBar;
class QWidget;

namespace taskmodel {
class TReport;
class TTask;
} // namespace taskmodel

namespace runtime {

class TDataSetSwitch;
class TOstrelSession;
class TUnitPanel;

// What command handlers may ask of the main window.
class ICommandHost {
public:
  virtual ~ICommandHost() = default;

  // The window, as owner of the dialogs a command shows and as the context
  // of the connections it makes.
  virtual QWidget *Owner() = 0;

  // --- The open task ------------------------------------------------------
  virtual bool IsTaskOpen() const = 0;
  virtual TOstrelSession &Session() = 0;
  virtual void OpenTaskFile(const std::string &taskFile) = 0;
  virtual void CloseTask(bool freeTask = true) = 0;
  virtual std::string ActiveTaskFile() const = 0;
  virtual void EditRegistration() = 0;
  virtual void RunLoadTaskWizard(const std::string &package, const std::string &target) = 0;
  virtual void PostChanges() = 0;
  virtual void UpdateCaption() = 0;

  // --- Commands -----------------------------------------------------------
  virtual QAction *Action(std::string_view name) const = 0;
  virtual void UpdateActionStates() = 0;
  // What the state rule was last given.
  virtual const TActionStateInput &LastStateInput() const = 0;
  // Runs work as a command runs: refusals shown, cancels silent, internal
  // faults reported. True when it ran through.
  virtual bool Guarded(const std::function<void()> &command) = 0;

  // --- Menus, bars and the printer ---------------------------------------
  virtual const std::vector<TMenuEntry> &MainMenuEntries() const = 0;
  virtual QMenu *SheetMenu() const = 0;
  virtual QMenu *RunTimeMenu(std::string_view name) const = 0;
  virtual void FillOtherTasksMenu() = 0;
  virtual QComboBox *ZoomCombo() const = 0;
  virtual QStatusBar *StatusBar() = 0;
  virtual QLabel *StatusPanel(int index) const = 0;
  virtual QPrinter &Printer() = 0;

  // --- Data sets, periods and the unit panel ------------------------------
  virtual TDataSetSwitch &DataSets() = 0;
  virtual void ChoosePeriod(int index) = 0;
  virtual void SelectPeriodItem(int index) = 0;
  virtual TUnitPanel &Units() const = 0;
  virtual void ShowUnitPanel(bool show) = 0;
  virtual void RefreshUnitList() = 0;
  virtual void RebuildUnitTree(const std::string &period) = 0;
  virtual void ShowCurrentUnitInPanel() = 0;
  virtual void ClearUnitSelection() = 0;
  // --- The bottom panel under the workbook ---------------------------------
  // Docks the tool in the bottom panel at the given height and shows the
  // panel. The panel's close button closes the tool (its close event),
  // which may refuse; the caller hides the panel once the tool is done.
  virtual void ShowBottomPanel(QWidget &tool, int height) = 0;
  virtual void HideBottomPanel() = 0;
  // Sets the task's current period, unit, type and parent and reloads the
  // sheets (always when forced).
  virtual void MoveBookToUnit(const std::string &period, const std::string &upid, bool force,
                              const std::string &btype, const std::string &unitId) = 0;
  // Asks for a new period and adds it to the task and the combo: its item
  // index, -1 when cancelled.
  virtual int AskNewPeriod() = 0;
  // Creates the unit's records in the period and shows it (see TMainForm).
  virtual void AddUnitRecord(const std::string &period, const std::string &upid, bool go,
                             const std::string &taxpayer, const std::string &credit,
                             const std::string &name, const std::string &btype,
                             const std::string &code) = 0;

  // --- State the command modules share through the window -----------------
  // The unit pane's filter: the unit-table records shown (every unit when
  // empty) and the label the title shows while a subset is shown.
  std::vector<long> FilterRecords;
  std::string FilterLabel;
  // The block statistic of status panel 4 (0 none, 1 average, 2 maximum,
  // 3 minimum, 4 count, 5 sum).
  int BlockSumMode = 0;
  // Whether the indicator pivot tool is open (its write-back command is
  // offered meanwhile).
  bool PivotOpen = false;

  // --- Work a later module gives the others --------------------------------
  // The add-unit dialog: the new unit's answers as name=value lines
  // ("userid", "username", "upid", "btype", "TYSHXYDM"); empty when
  // cancelled. Until it is given, adding a unit says it is not available.
  std::function<std::string(QWidget *owner, const std::string &defaultType)> AddUnitDialog;
  // The dialog that completes an organisation code with its check
  // character ("自编IDC码"); its answer is not used here. Until it is given,
  // the command says which part is missing.
  std::function<std::string(QWidget *owner, const std::string &code)> UnitCodeCheckDialog;
  // The unit-code search dialog: the chosen code, empty when cancelled.
  // Until it is given, locating by code says which part is missing.
  std::function<std::string(QWidget *owner)> FindUnitCode;
  // The temporary indicator tables whose layout matches the report, by
  // name; the indicator tools give it (none meanwhile).
  std::function<std::vector<std::string>(taskmodel::TReport &report)> TempIndicatorTables;
  // Opens a temporary indicator table (tag -1: a new one). Until the
  // indicator tools give it, the entries say which part is missing.
  std::function<void(int tag, const std::string &name)> OpenTempIndicatorTable;
  // Restores a dropped or given task backup; until the exchange gives it,
  // the restore says which part is missing.
  std::function<void(const std::string &backup)> BackupRestorer;
  // Loads a task package (empty: the user picks the way) into the target
  // folder (empty: the default); until the exchange gives it, loading says
  // which part is missing.
  std::function<void(const std::string &package, const std::string &target)> TaskPackageLoader;
  // Loads a data package picked elsewhere (the task search); until the
  // exchange gives it, loading says which part is missing.
  std::function<void(const std::string &package)> DataPackageLoader;

protected:
  ICommandHost() = default;
  ICommandHost(const ICommandHost &) = default;
  ICommandHost &operator=(const ICommandHost &) = default;
};

// When a command may run, from what the window is in; it can only take
// away what the common rule allows.
using TEnabledPredicate = std::function<bool(const TActionStateInput &in)>;

// The action catalogue's work, by action name.
class TCommandRegistry {
public:
  explicit TCommandRegistry(ICommandHost &host) : host_(host) {}
  TCommandRegistry(const TCommandRegistry &) = delete;
  TCommandRegistry &operator=(const TCommandRegistry &) = delete;

  ICommandHost &Host() const { return host_; }
  // Gives the action (any case) its work and, when given, the predicate of
  // its enabled state, replacing both of what it had.
  void Install(std::string_view action, std::function<void()> handler,
               TEnabledPredicate enabled = {});
  // The work installed for the action; nullptr when none.
  const std::function<void()> *Find(std::string_view action) const;
  // ComputeActionStates, with each installed predicate deciding whether
  // an action the common rule enables stays enabled.
  std::vector<TActionState> ComputeStates(const TActionStateInput &in) const;

private:
  struct TCommand {
    std::function<void()> Handler;
    TEnabledPredicate Enabled;
  };
  ICommandHost &host_;
  std::map<std::string, TCommand> commands_; // by upper-case name
};

// A command module: installs its handlers into the registry.
using TCommandModule = std::function<void(TCommandRegistry &)>;
// A part built after the runtime adds its module (once, at start-up);
// every main window made afterwards installs it after the runtime's own.
void RegisterCommandModule(TCommandModule module);
// The runtime's own modules, then the registered ones, in order.
void InstallCommandModules(TCommandRegistry &registry);

} // namespace runtime
