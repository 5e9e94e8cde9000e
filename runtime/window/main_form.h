// TMainForm: the runtime's main window. It holds at most one open task (a
// TOstrelSession whose workbook fills the client panel), every command as a
// QAction of ActionCatalogue() whose shown and enabled state follows
// ComputeActionStates narrowed by the predicates and whose work the command
// modules install through its TCommandRegistry (runtime/commands/command_registry.h), the menus and
// the command tool bar built from the menu file (the built-in menus when
// there is none), the period tool bar, the status bar with its seven
// panels, the collapsible unit panel and the tiled background shown while
// no task is open.
//
// It is also what other running copies and dropped files reach
// (IInstanceHost, once ListenToOtherCopies made its channel), what the
// command handlers ask (ICommandHost) and what the data-set switch shows
// its work in (IDataSetView): the unit panel
// (runtime/unitpanel/unit_panel.h) lists the shown set's units of the
// chosen period as a list and as a tree, and moving in it moves the
// workbook.
//
// Life cycle: made with no task; OpenTask closes the open task first
// (asking as CloseTask does) and builds the new one into the window;
// CloseTask posts, asks about a changed task definition and frees. The
// window closes only when CloseTask allows it or the user forces it; it
// installs its message-hub handlers when made and takes them back when it
// goes. Every command runs through Guarded, which shows a refusal's
// message and reports an internal fault with the offer to save and exit.
#pragma once

#include <QMainWindow>
#include <QPixmap>
#include <QPointer>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/commands/command_registry.h"
#include "runtime/session/data_set_switch.h"
#include "runtime/session/instance_protocol.h"
#include "runtime/session/ostrel_session.h"
#include "runtime/session/start_options.h"
#include "runtime/unitpanel/unit_commands.h"
#include "runtime/unitpanel/unit_panel.h"
#include "runtime/window/action_catalogue.h"
#include "runtime/window/action_states.h"
#include "runtime/window/main_frame.h"
#include "runtime/window/menu_file.h"

class QAction;
class QComboBox;
class QDockWidget;
class QLabel;
class QMenu;
class QPrinter;
class QSplitter;
class QStackedWidget;
class QToolBar;
class QToolButton;
class QTreeWidgetItem;

namespace taskmodel {
class TTask;
}

namespace runtime {

class TMainForm : public QMainWindow,
                  public IInstanceHost,
                  public IDataSetView,
                  public ICommandHost {
public:
  explicit TMainForm(QWidget *parent = nullptr);
  ~TMainForm() override;
  TMainForm(const TMainForm &) = delete;
  TMainForm &operator=(const TMainForm &) = delete;

  // --- The open task ------------------------------------------------------
  QWidget *Owner() override { return this; }
  bool IsTaskOpen() const override { return session_.IsOpen(); }
  TOstrelSession &Session() override { return session_; }
  // Closes the open task (raising the cancel signal when the user keeps
  // it) and opens the task folder or task file.
  void OpenTask(const std::string &path);
  // Posts, asks whether a changed definition is saved (Cancel raises the
  // cancel signal and keeps everything), then frees the workbook and task.
  void CloseTask(bool freeTask = true) override;
  // Frees without questions.
  void FreeTaskBook(bool freeTask = true);
  // The request (system paths) OpenCommandLineTask carries out next.
  void SetPendingRequest(TAppParam request) { pending_ = std::move(request); }
  // Carries out and forgets the pending request: opens the task folder or
  // task file unless it is the open task, then shows the request's period
  // and unit; a package goes to the load-task wizard.
  void OpenCommandLineTask();
  // The window's close checks: refused while a tool window stays on top;
  // else the open task closes (CloseTask), and when that fails the user
  // may force it. True when the window may close.
  bool MayCloseWindow();
  // The package loading of the exchange: says which part is missing until
  // that part comes.
  void RunLoadTaskWizard(const std::string &package, const std::string &target) override;

  // --- Other running copies -------------------------------------------------
  // Makes this window's channel for the other copies; raises when it
  // cannot be made.
  void ListenToOtherCopies();
  TInstanceServer *InstanceServer() const { return server_.get(); }
  std::string ActiveTaskFile() const override;
  void Close() override;
  void CloseSystem() override;
  void Locate(const TAppParam &request) override;
  void OpenTaskFile(const std::string &taskFile) override;
  void LoadTaskPackage(const std::string &package) override;
  void RestoreTaskBackup(const std::string &backup) override;
  bool Confirm(const std::string &question) override;
  bool MayCloseTask() override;

  // --- Data sets and the period combo ----------------------------------------
  TDataSetSwitch &DataSets() override { return dataSets_; }
  QComboBox *PeriodCombo() const { return termComb_; }
  // The period combo's change (item 0 adds a period).
  void ChoosePeriod(int index) override;
  void SetBusy(bool busy) override;
  void SetScrollHandling(bool on) override;
  void CloseUnitList() override;
  void OpenUnitList(const std::string &tablePath) override;
  void RangeUnitList(const std::string &period) override;
  void RefreshUnitList() override;
  void SeekInUnitList(const std::string &key) override;
  void ClearUnitSelection() override;
  TUnitRow CurrentUnitRow() override;
  void RebuildUnitTree(const std::string &period) override;
  bool IsUnitTreeShown() const override;
  void ShowCurrentUnitInPanel() override;
  void ShowPeriods(const std::vector<std::string> &items, int selected) override;
  int SelectedPeriodItem() const override;
  void SelectPeriodItem(int index) override;
  void MoveBookToUnit(const std::string &period, const std::string &upid, bool force,
                      const std::string &btype, const std::string &unitId) override;
  void BrowseUnits() override;
  void ClearFilterLabel() override { FilterLabel.clear(); }
  void PostChanges() override;
  bool ShowsSelectiveTotals() const override;
  void LeaveSelectiveTotals() override;

  // --- Commands -------------------------------------------------------------
  QAction *Action(std::string_view name) const override;
  // The commands' work: the window's own, the runtime's command modules
  // and those later parts registered (RegisterCommandModule); a command
  // without work says which part is missing.
  TCommandRegistry &Commands() { return commands_; }
  void UpdateActionStates() override;
  const TActionStateInput &LastStateInput() const override { return stateInput_; }
  // Runs a command as the application's handler does: refusals shown,
  // cancels silent, internal faults reported with save and exit offered.
  // True when the command ran through.
  bool Guarded(const std::function<void()> &command) override;

  // --- Menus ----------------------------------------------------------------
  void LoadMenuSet(const std::string &key);
  void SetMenuStyle(int style);
  // The set of the style chosen last (system.cfg's "Menu", "StandardMenu"
  // when none), as the program starts.
  void LoadStartMenuSet();
  // The writer: the sheet menu in the menu file's form, into a file.
  void SaveMenus(const std::string &path);
  const std::vector<TMenuEntry> &MainMenuEntries() const override { return mainEntries_; }
  QMenu *SheetMenu() const override { return sheetMenu_; }
  QToolBar *CommandBar() const { return toolBar4_; }
  // "ViewRateComb": the current report's zoom.
  QComboBox *ZoomCombo() const override { return viewRateComb_; }
  // A sub-menu the window fills at run time, by name; nullptr when the
  // menus have none.
  QMenu *RunTimeMenu(std::string_view name) const override;
  void ApplyInstallationToMenus();

  // --- Frame ----------------------------------------------------------------
  void ShowUnitPanel(bool show) override;
  void ShowBottomPanel(QWidget &tool, int height) override;
  void HideBottomPanel() override;
  QDockWidget *BottomPanel() const { return bottomPanel_; }
  bool IsUnitPanelShown() const;
  int UnitPanelWidth() const;
  QStatusBar *StatusBar() override { return statusBar(); }
  QLabel *StatusPanel(int index) const override {
    return panels_.at(static_cast<std::size_t>(index));
  }
  void ClearStatusPanels();
  // Left part, byte 2, right part into panels 2 and 3.
  void ShowStatusText(const std::string &text);
  void UpdateCaption() override;
  QWidget *ClientPanel() const;
  // The unit panel's pages "List" (the unit grid) and "Tree" (the unit
  // tree).
  QStackedWidget *UnitPanelPages() const { return notebook_; }
  TUnitPanel &Units() const override { return *units_; }

  // --- The unit panel's views and the unit commands (unit_commands.cpp) -----
  // The list or the tree button pressed: posts first (a refusal presses
  // the other button again); the tree only while no query is shown.
  void ShowUnitList();
  void ShowUnitTree();
  // Creates the unit's records in the period and shows it (adding a unit,
  // a period of a base installation, totals' summary units): the workbook
  // moves to the unit, which with `go` takes its unit record from its
  // latest earlier period and counts as checked; the fixed reports are
  // calculated, the name and the codes entered, the unit report written.
  void AddUnitRecord(const std::string &period, const std::string &upid, bool go,
                     const std::string &taxpayer, const std::string &credit,
                     const std::string &name, const std::string &btype,
                     const std::string &code) override {
    AddUnitRecordTo(*this, period, upid, go, taxpayer, credit, name, btype, code);
  }
  // Asks for a new period (proposed after the last one), adds it, with the
  // task's option the units of the unit list in it, and shows it. An
  // error while the units are added is raised after the period shows.
  void AddPeriod();
  // The new period asked for, put in the period list and the combo and
  // selected there quietly: its combo index; -1 when cancelled.
  int AskNewPeriod() override;

  // --- The design program and automatic saving ------------------------------
  void StartDesigner(bool unitReport);
  void StartDesignerForFolder(const std::string &folder, const std::string &reportName);
  void ApplyAutoSaveInterval();

  // The program caption (the window's caption while no task is open).
  std::string ProgramCaption = DefaultProgramCaption;
  // Where the design program and the pictures are looked for.
  std::string ProgramDir;
  // The registration editor, run when a task's registration lacks the own
  // unit or the task's identity; false when cancelled (the opening ends
  // silently).
  std::function<bool(taskmodel::TTask &task)> EditTaskRegInfo;
  // The login of a task that needs passwords; false when cancelled (the
  // opening ends silently). Without one such a task is refused: it never
  // opens without its password.
  std::function<bool(taskmodel::TTask &task)> TaskLogin;
  // The installed tasks for the active-tasks menu (the registry's list).
  std::function<std::vector<TInstalledTask>()> InstalledTasks;
  void FillActiveTasksMenu();
  // The sheet menu's other-tasks menu: every installed task but the open
  // one, each showing the current unit and period in that task
  // (ShowOtherTaskData).
  void FillOtherTasksMenu() override;
  void ShowOtherTaskData(const std::string &taskFile);
  // With a task open: opens it again at the same sheet, period and unit.
  void ReopenAtSameSheet();
  // The registration editor on the open task ("修改注册信息").
  void EditRegistration() override;
  // "打印全部": the ticked data reports for each selected unit.
  void PrintAllReports();
  // The printer the print commands print on, made on first use.
  QPrinter &Printer() override;
  // Starts another program detached; false when it could not start.
  std::function<bool(const TProgramStart &start)> StartProgram;

protected:
  void closeEvent(QCloseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void changeEvent(QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dropEvent(QDropEvent *event) override;

private:
  class TClientPanel;

  void CreateActions();
  void CreateFrame();
  void CreateUnitPanel();
  // The window's own commands (window_commands.cpp), installed before the
  // command modules. The unit panel's moves are in unit_panel_events.cpp.
  void InstallOwnCommands();
  void ListMoved();
  void TreeMoved(QTreeWidgetItem *node);
  bool PostBeforeUnitMove();
  void AskSaveSelectiveSum();
  void TellUnitSelected(void *sender, const std::string &name);
  void UnitsChanged(bool newUnit);
  void WireMessengerHandlers();
  void RemoveMessengerHandlers();
  void RunAction(std::size_t index);
  std::string MissingCommandCaption(const TActionDef &def) const;
  void ReportInternalError(const std::string &what);
  void BuildMenusFrom(const std::string &text, bool withSheetMenuAndBar);
  void CheckMenuStyle(int style);
  void OnMenuItemBuilt(const TMenuEntry &entry, QAction *item, QMenu *menu);
  void ShowPopupMenu(void *window);
  void AutoSaveDialog();
  void PostIfOpen();
  bool IsBlocked() const;
  void GatherState(TActionStateInput &in) const;
  void LayoutBars();
  void SheetChanged();
  void StartProgramOrSay(const TProgramStart &start);

  TOstrelSession session_;
  TDataSetSwitch dataSets_{session_, *this};
  std::unique_ptr<TInstanceServer> server_;
  TAppParam pending_;
  TUnitPanel *units_ = nullptr; // owned by the notebook
  QToolButton *listButton_ = nullptr;
  QToolButton *treeButton_ = nullptr;
  int periodIndex_ = -1;
  std::vector<QAction *> actions_;
  TCommandRegistry commands_{*this};
  TActionStateInput stateInput_;

  std::vector<TMenuEntry> mainEntries_;
  std::vector<TMenuEntry> sheetEntries_;
  std::vector<TMenuEntry> toolEntries_;
  // Whether each was built from a menu text (see BuildMenusFrom).
  bool mainMenuBuilt_ = false, sheetMenuBuilt_ = false, toolBarBuilt_ = false;
  bool sheetMenuAndBarBuilt_ = false;
  std::map<std::string, QPointer<QMenu>> runTimeMenus_; // by upper-case name
  QMenu *sheetMenu_ = nullptr;
  QMenu *tabMenu_ = nullptr;
  QPointer<QMenu> shownPopup_;

  QToolBar *quickBar_ = nullptr;
  QToolBar *toolBar4_ = nullptr;
  QToolBar *toolBar5_ = nullptr;
  QComboBox *termComb_ = nullptr;
  QComboBox *viewRateComb_ = nullptr;
  QToolButton *closeButton_ = nullptr;
  std::array<QLabel *, 7> panels_{};
  QSplitter *uppanel_ = nullptr;
  QWidget *unitPanel_ = nullptr;
  QStackedWidget *notebook_ = nullptr;
  TClientPanel *clientPanel_ = nullptr;
  QDockWidget *bottomPanel_ = nullptr;
  int savedUnitPanelWidth_ = 201;
  bool showButtonCaptions_ = true;
  // Set while the sheets are posted before a move in the unit panel.
  bool postingForUnitMove_ = false;
  std::unique_ptr<QPrinter> printer_;
};

// The program's main window on the start request: shown maximised, its
// channel for the other copies made, the request carried out (a package
// asked for at start goes to the load-task wizard), the event loop run;
// the settings written back at the end.
int RunMainWindow(const TAppParam &request);

} // namespace runtime
