/*
 * Runs the designer's commands on a report task: opening, creating, renaming, saving and closing
 * it, adding and removing its sheets, and starting the runtime on it. Install ties the frame's
 * commands to methods that work on window_, the one open task window, which is null while no task
 * is open. A task read from disk or made by the wizard goes through TakeTask, which builds the
 * sheet windows, and leaves through CloseTaskWindow. Saving the task runs an installed check
 * first, and the recent folders are kept both in memory and in the settings store. The free
 * functions share function-local statics, so the check and the wizard must be set before a command
 * needs them.
 */
#include "designer/shell/task_commands.h"

#include "common/archive/entry_name.h"
#include "common/system/program_runs.h"
#include "common/widgets/dialog_service.h"
#include "controls/progress/long_run_wait.h"
#include "designer/common/command_line.h"
#include "designer/common/design_boxes.h"
#include "designer/common/design_folders.h"
#include "designer/model/forms/design_runs.h"
#include "designer/model/forms/new_task_forms.h"
#include "designer/model/info_sheet_undo.h"
#include "designer/model/model_formula_service.h"
#include "designer/model/model_save.h"
#include "designer/model/model_shell_seams.h"
#include "designer/model/sheet_management.h"
#include "designer/model/task_interfaces.h"
#include "designer/shell/main_form.h"
#include "designer/shell/open_dialog.h"
#include "designer/shell/sheet_workspace.h"
#include "designer/shell/task_window.h"
#include "designer/surface/area_checks.h"
#include "designer/surface/sheet_save.h"
#include "designer/surface/sheet_templates.h"
#include "designer/surface/sheet_upkeep.h"
#include "designer/surface/undo_kinds.h"
#include "designer/surface/validity_check.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/system_path.h"
#include "platform/rtl/text_case.h"
#include "platform/win/settings_store.h"
#include "reports/export/report_html.h"
#include "runtime/users/task_user_dialogs.h"
#include "taskmodel/report_files/report_file.h"
#include "taskmodel/report_files/stream_blocks.h"
#include "taskmodel/undo/undo_framework.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace designer::shell {

namespace {

namespace dc = designer::common;

// Returned by reference so that SetTaskCheck can assign to it. It is empty until then, which
// RunTaskCheck reports as a check that is not available.
TTaskCheck &Check() {
  static TTaskCheck check;
  return check;
}

// Empty until SetNewTaskWizard fills it; NewTask tests for that before it touches the open task.
TNewTaskWizard &Wizard() {
  static TNewTaskWizard wizard;
  return wizard;
}

// A reference to the pointer, because the constructor and the destructor write through it.
TTaskCommands *&Installed() {
  static TTaskCommands *commands = nullptr;
  return commands;
}

// The recent folders, newest first. It stays between calls so that RenameTaskFolder can drop an
// entry and have AddRecentTask go on from that state instead of from the store.
std::vector<std::string> &RecentList() {
  static std::vector<std::string> list;
  return list;
}

// "D:\A" becomes "D:\A\", and "D:\A\" stays as it is. An empty folder stays empty, so it does not
// turn into a root path.
std::string WithTrailingBackslash(std::string folder) {
  if (!folder.empty() && folder.back() != '\\')
    folder += '\\';
  return folder;
}

// "D:\In\S1.x" gives "S1.x"; a path without a backslash is returned whole.
std::string FileNameOf(const std::string &path) {
  const std::size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The report holds its kind twice, as the mapped kind and as the code itself. Set both here, or
// the two will disagree.
void SetSheetKind(taskmodel::TReport &report, int kind) {
  report.Kind =
      static_cast<std::uint8_t>(taskmodel::ReportKindOfCode(static_cast<std::uint8_t>(kind)));
  report.StoredKindCode = kind;
}

// The steps of a sheet's validity check owned outside the surface: the
// unit-name cell and field names, the analysis areas, and the sheet's formulas compiled with
// their calculation order by the task's formula service.
surface::TValiditySteps SheetCheckSteps() {
  // Built anew for each save context; the function objects capture nothing, so the steps may
  // outlive this call.
  surface::TValiditySteps steps;
  surface::AddUpkeepSteps(steps);
  surface::AddAnalysisStep(steps);
  steps.Formulas = [](surface::TSheetSurface &surface) {
    model::TRpProject *task = surface.Project();
    // A sheet outside a task has no task to build a formula service from, so this step passes.
    if (!task)
      return true;
    // The service lives for this one check. When none can be made the step fails with a message,
    // so the sheet does not count as checked.
    const std::unique_ptr<model::IFormulaService> formulas = model::MakeFormulaService(*task);
    if (!formulas) {
      dc::ShowErrorTopmost(model::FormulasMissingText);
      return false;
    }
    return surface.Sheet().CheckValidity(*formulas);
  };
  steps.ShowText = [](const std::string &text) { model::forms::SaveProgress().ShowText(text); };
  steps.HideText = [] { model::forms::SaveProgress().Hide(); };
  return steps;
}

// The save calls back with the surface, but callers only need to know that a rename happened, so
// the wrapper drops the argument. The callback is moved into the context, which then owns it.
surface::TSaveContext SaveContextOf(std::function<void()> renamed) {
  surface::TSaveContext context;
  context.Steps = SheetCheckSteps();
  context.Renamed = [renamed = std::move(renamed)](surface::TSheetSurface &) { renamed(); };
  context.ChooseFile = [](const std::string &proposed) {
    return ShowSaveDialog(ftSheetPick, proposed);
  };
  return context;
}

// The context refers to the window and the sheet without owning them, so it must be used while
// both live. The callers here use it up within one command.
surface::TSaveContext SaveContextOf(TChildForm &window, editor::TRPForm *sheet) {
  return SaveContextOf([&window, sheet] { window.UpdateSheetCaptions(sheet); });
}

} // namespace

// Replaces the former check; setting an empty function makes the check unavailable again.
void SetTaskCheck(TTaskCheck check) {
  Check() = std::move(check);
}

// False means either that no formula service could be made or that the task failed its check; the
// message box appears here only in the first case.
bool CheckTaskBeforeSave(model::TRpProject &task) {
  const std::unique_ptr<model::IFormulaService> formulas = model::MakeFormulaService(task);
  if (!formulas) {
    dc::ShowErrorTopmost(model::FormulasMissingText);
    return false;
  }
  // "正在检查合法性..." with a step for each sheet, hidden however the check ends.
  model::forms::Tsaveformwait &wait = model::forms::SaveProgress();
  // Declared after the service, so the progress box is hidden before the service is destroyed,
  // also when the check throws.
  struct THide {
    model::forms::Tsaveformwait &wait;
    ~THide() { wait.Hide(); }
  } hide{wait};
  wait.SetStepCount(task.SheetCount());
  wait.ShowText(model::SaveCheckText);
  return task.CheckBeforeSave(*formulas, model::forms::ShowProgress() ? &wait.Wait() : nullptr);
}

// Two answers are needed: available is false when no check is installed, while the result is false
// in that case and also when the task fails. SaveWholeTask offers a forced save only for a task
// that was really checked.
bool RunTaskCheck(model::TRpProject &task, bool &available) {
  available = static_cast<bool>(Check());
  if (!available) {
    dc::ShowErrorTopmost(TaskCheckMissingText);
    return false;
  }
  return Check()(task);
}

void SetNewTaskWizard(TNewTaskWizard wizard) {
  Wizard() = std::move(wizard);
}

// The wizard fills an empty task in place. If it does not finish, the task is dropped and
// FolderMade is false, so the caller has one null test to make. FolderMade later lets NewTask
// delete the folder of a task whose file was never written.
TNewTask RunTaskWizard(QWidget *parent, bool newMode) {
  TNewTask made;
  made.Task = std::make_unique<model::TRpProject>();
  if (!model::forms::RunNewTaskWizard(parent, *made.Task, newMode))
    made.Task.reset();
  made.FolderMade = made.Task != nullptr;
  return made;
}

// Values of another type than string are skipped, so the list can be shorter than the number of
// values in the key.
std::vector<std::string> RecentTasks() {
  std::vector<std::string> list;
  for (const std::string &name : win::store::ValueNames(win::HKEY_LOCAL_MACHINE, RecentTasksKey))
    if (auto value = win::store::ReadValue(win::HKEY_LOCAL_MACHINE, RecentTasksKey, name);
        value && value->type == win::RegDataType::String)
      list.push_back(value->data);
  return list;
}

// Moves the folder to the head without leaving a second entry: A, B, C with B opened becomes B, A,
// C. With reload false the list in memory is used as it stands, which RenameTaskFolder needs after
// removing the old name.
void AddRecentTask(const std::string &folder, bool reload) {
  std::vector<std::string> &list = RecentList();
  if (reload)
    list = RecentTasks();
  // Folders keep their spelling: on this system letter case names
  // another folder.
  list.erase(std::remove(list.begin(), list.end(), folder), list.end());
  // The insert comes before the cut, so with a full list the oldest folder falls off the end and
  // not the new one.
  list.insert(list.begin(), folder);
  if (list.size() > RecentTaskCount)
    list.resize(RecentTaskCount);
  // Opening the task at the head of the list again changes nothing: the
  // settings file is not written (each write waits for the disk).
  bool stored =
      win::store::ValueNames(win::HKEY_LOCAL_MACHINE, RecentTasksKey).size() == list.size() &&
      win::store::SubKeyNames(win::HKEY_LOCAL_MACHINE, RecentTasksKey).empty();
  // The value names are positions. Three folders count as stored only if "0", "1" and "2" hold
  // them in this order; the equal count tested above rules out further values.
  for (std::size_t i = 0; stored && i < list.size(); ++i) {
    const auto value =
        win::store::ReadValue(win::HKEY_LOCAL_MACHINE, RecentTasksKey, std::to_string(i));
    stored = value && value->type == win::RegDataType::String && value->data == list[i];
  }
  if (stored)
    return;
  // The key is deleted as a whole because a shorter list would otherwise leave old values behind:
  // going from five folders to three would keep "3" and "4".
  win::store::DeleteKey(win::HKEY_LOCAL_MACHINE, RecentTasksKey);
  if (!win::store::CreateKey(win::HKEY_LOCAL_MACHINE, RecentTasksKey))
    return;
  // The name is the index in the list, so "0" is the newest folder.
  for (std::size_t i = 0; i < list.size(); ++i)
    win::store::WriteValue(win::HKEY_LOCAL_MACHINE, RecentTasksKey, std::to_string(i),
                           {win::RegDataType::String, list[i], 0});
}

// Renames the folder on disk first and changes the task in memory only when that has worked, so a
// refused rename leaves the task as it was. The new folder stays under the same parent and gets
// the task folder extension.
bool RenameTaskFolder(TChildForm &window, const std::string &name) {
  model::TRpProject &task = window.Task();
  const std::string trimmed = rtl::Trim(name);
  // The name has to make exactly one folder, so a '/' is refused besides what the plain-name test
  // refuses.
  if (!::common::IsPlainName(trimmed) || trimmed.find('/') != std::string::npos) {
    dc::ShowErrorTopmost(BadTaskNameText + trimmed);
    return false;
  }
  const std::string old = task.TaskFolder;
  // Relies on TaskFolder ending in a backslash: "D:\Work\Old\" becomes "D:\Work\Old", whose last
  // backslash then gives the parent "D:\Work\".
  const std::string oldPath = old.substr(0, old.size() - 1);
  const std::size_t slash = oldPath.find_last_of('\\');
  const std::string parent =
      slash == std::string::npos ? std::string() : oldPath.substr(0, slash + 1);
  const std::string fresh = parent + trimmed + dc::TaskFolderExt + "\\";
  // Both paths go in without their closing backslash, which the task keeps only in its own folder
  // field.
  if (!fs::RenameFile(oldPath, fresh.substr(0, fresh.size() - 1)))
    return false;
  std::vector<std::string> &list = RecentList();
  list = RecentTasks();
  // AddRecentTask removes only an entry equal to the new folder, so the old name has to go here.
  // The call below passes false because reloading would bring it back from the store.
  list.erase(std::remove(list.begin(), list.end(), old), list.end());
  task.Header.TaskName = trimmed;
  task.TaskFolder = fresh;
  AddRecentTask(fresh, false);
  // The open surfaces hold full file paths, which still point into the old folder; without this a
  // later save of a sheet would go there.
  for (editor::TRPForm *sheet : window.SheetWindows())
    sheet->Surface().SheetFile = task.SheetFileName(sheet->SheetCode());
  return true;
}

// Rebuilds the cell indexes, runs the installed check, then writes the task. False means that
// nothing was written or the write failed, and the callers take it as a reason to keep the task
// open.
bool SaveWholeTask(TChildForm &window) {
  model::TRpProject &task = window.Task();
  // The indexes are rebuilt with indexing on, then it is off while the check and the write run.
  task.SetCellIndexing(true);
  task.RebuildCellIndexes();
  task.SetCellIndexing(false);
  // Indexing is on again whichever way this ends.
  struct TIndexingOn {
    model::TRpProject &task;
    ~TIndexingOn() { task.SetCellIndexing(true); }
  } indexingOn{task};
  bool available = false;
  // The result alone cannot tell a missing check from a failed one, so available is looked at
  // first.
  const bool valid = RunTaskCheck(task, available);
  if (!available)
    return false;
  // The box answers 0 for yes. A task that failed its check can still be written then, and
  // WriteWholeTask is told through valid that it failed.
  if (!valid && dc::ShowDesignerBox(ForceSaveTaskText, "保存", dc::BoxYesNo) != 0)
    return false; // nothing was saved, and the caller keeps the task
  // The task file, the sheets and the side files all or nothing.
  if (!task.WriteWholeTask(valid))
    return false;
  // Comes after the write has succeeded; clearing the marks earlier would make a failed save look
  // like a finished one.
  for (editor::TRPForm *sheet : window.SheetWindows())
    sheet->Surface().SetModified(false);
  return true;
}

std::unique_ptr<TTaskCommands> InstallTaskCommands(TMainForm &frame) {
  return std::make_unique<TTaskCommands>(frame);
}

// Null before the commands are installed and after they are destroyed, so callers have to test it.
TTaskCommands *TaskCommands() {
  return Installed();
}

TTaskCommands::TTaskCommands(TMainForm &frame)
    : RuntimeProgram(dc::RuntimeProgramPath()), frame_(frame) {
  // Set before Install, so TaskCommands already answers while the commands are being tied to the
  // frame.
  Installed() = this;
  Install();
}

TTaskCommands::~TTaskCommands() {
  // A later instance may have taken the place over; its pointer must not be cleared by an older
  // one going away.
  if (Installed() == this)
    Installed() = nullptr;
  if (window_) {
    // The frame lets go of the window, both as open task and as central widget, before it is
    // deleted, so it keeps no pointer to a dead window.
    frame_.SetOpenTask(nullptr);
    if (frame_.centralWidget() == window_)
      frame_.takeCentralWidget();
    delete window_;
    window_ = nullptr;
  }
}

// The command functions hold this object's pointer, so it must live as long as the frame can still
// trigger them.
void TTaskCommands::Install() {
  frame_.InstallCommand("OpenRPPro", [this] {
    OpenTaskFolder("");
    frame_.ApplyAutoSave();
  });
  frame_.InstallCommand("NewRPPro", [this] { NewTask(); });
  frame_.InstallCommand("ReadBookAsPro", [this] { NewTask(false); });
  frame_.InstallCommand("AddRpToPro", [this] { AddSheetToTask(); });
  frame_.InstallCommand("CopyAsNewRpf", [this] { CopySheet(); });
  frame_.InstallCommand("RemRpFromPro", [this] { RemoveSheets(); });
  frame_.InstallCommand("SetAsXXb", [this] { SetInfoSheet(); });
  frame_.InstallCommand("SaveRP", [this] { SaveSheet(); });
  frame_.InstallCommand("SaveRPAs", [this] { SaveSheetAs(); });
  frame_.InstallCommand("SaveAllRP", [this] { SaveAll(); });
  frame_.InstallCommand("SaveAsPro", [this] { SaveTaskAs(); });
  frame_.InstallCommand("saverpfastemplate", [this] { SaveAsTemplate(); });
  frame_.InstallCommand("SetWorkDir", [this] { ChooseWorkFolder(); });
  frame_.InstallCommand("aRun", [this] { RunTask(); });
  frame_.InstallCommand("CloseTaskWindow", [this] { CloseTaskWindow(false); });
  frame_.InstallCommand("restoreRpf", [this] {
    // The current sheet is null both without a task and without a sheet, so one test covers the
    // two cases.
    editor::TRPForm *current = window_ ? window_->CurrentSheetWindow() : nullptr;
    if (!current || !window_->HasRestorableCopy(current))
      return;
    // The whole sheet as it is now is the undo step.
    taskmodel::BeginUndoOperation(current->SheetCode() + "恢复成浮动表");
    surface::RecordSheetObjects(current->Sheet());
    taskmodel::EndUndoOperation(true);
    window_->RestoreFloatSheet();
  });
  frame_.InstallCommand("SaveAsHtml", [this] { SaveSheetAsHtml(); });
  for (const char *toggle : {"ColTitleAT", "RowTitleAT"})
    frame_.InstallCommand(toggle, [this] {
      if (window_)
        window_->FormResize();
    });
  frame_.InstallCommand("ShowPro", [this] {
    if (window_)
      window_->Tree()->setVisible(frame_.Action("ShowPro")->isChecked());
  });
  frame_.SetTaskFolderOpener([this](const std::string &folder) {
    OpenTaskFolder(folder);
    frame_.ApplyAutoSave();
  });
  // The open button drops the recent tasks down.
  auto *menu = new QMenu(&frame_);
  menu->setObjectName(QStringLiteral("ListpopPro"));
  // Filled anew each time it drops down, so it follows the stored list and leaves out the task
  // that is open at that moment.
  QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu] {
    menu->clear();
    int index = 0;
    for (const std::string &folder : RecentMenuFolders()) {
      // The closing backslash is cut and the index becomes the access key: the first folder
      // "D:\Work\A\" reads "&0D:\Work\A".
      const std::string caption =
          "&" + std::to_string(index++) + folder.substr(0, folder.size() - 1);
      // The folder is captured by value, since the list it comes from is gone by the time the
      // entry is chosen.
      menu->addAction(gbk::ToQString(caption), &frame_, [this, folder] {
        OpenTaskFolder(WithTrailingBackslash(folder));
        frame_.ApplyAutoSave();
      });
    }
  });
  // The drop-down belongs to the button alone: on the action it would turn
  // the file menu's "打开报表任务" into a submenu that never opens a task.
  for (QToolButton *button : frame_.findChildren<QToolButton *>())
    if (button->defaultAction() == frame_.Action("OpenRPPro")) {
      button->setMenu(menu);
      button->setPopupMode(QToolButton::MenuButtonPopup);
    }

  // The model asks the user through these functions and so needs no dialogs of its own. None of
  // them captures this object, so they stay usable after the commands are gone.
  model::TShellSeams seams;
  seams.ChooseTaskFolder = [] { return ShowOpenDialog(ftTask); };
  seams.InCellPickingMode = [] { return dc::DesignerCommandLine().CellPickMode; };
  seams.ShowErrorBox = [](const std::string &text, const std::string &caption) {
    dc::ShowDesignerBox(text, caption, dc::BoxError);
  };
  seams.AskYesNo = [](const std::string &text) { return dc::AskYesNoTopmost(text); };
  // A task that asks for a login opens for its own user and password.
  seams.LoginTask = [](model::TRpProject &task) {
    // A cancelled box fails at once. The user name is compared trimmed and without regard to case,
    // while the password is passed on as typed.
    std::string id, password;
    return runtime::RunLoginBox(id, password) && gbk::SameText(rtl::Trim(id), task.LoginUser()) &&
           task.PasswordMatches(password);
  };
  model::SetShellSeams(seams);
}

// The open task is left out, and in edit-task mode nothing is offered. Folders of a single
// character are skipped because the menu cuts the last character and would show an empty name.
std::vector<std::string> TTaskCommands::RecentMenuFolders() const {
  std::vector<std::string> folders;
  if (dc::DesignerCommandLine().EditTaskMode)
    return folders;
  const std::string open = window_ ? gbk::UpperCase(window_->TaskFolder()) : std::string();
  for (const std::string &folder : RecentTasks())
    if (gbk::UpperCase(folder) != open && folder.size() > 1)
      folders.push_back(folder);
  return folders;
}

// True when no task window is left, also if there was none. With quiet the window is not asked, so
// a caller passing true must have settled the unsaved changes before.
bool TTaskCommands::CloseTaskWindow(bool quiet) {
  if (!window_)
    return true;
  if (!quiet && !window_->CloseQuery())
    return false;
  TChildForm *window = window_;
  window->AfterClose();
  // Read while the window still exists; RunTask needs it after the frame has closed and the window
  // is gone.
  lastClosedValid_ = window->ClosedValid();
  // Cleared before the frame is told and before WindowClosed runs, so whatever they call back into
  // finds no open task.
  window_ = nullptr;
  frame_.SetOpenTask(nullptr);
  if (frame_.centralWidget() == window)
    frame_.takeCentralWidget();
  window->hide();
  // Deleted from the event loop, because the close may have been started by an event the window is
  // still handling.
  window->deleteLater();
  if (WindowClosed)
    WindowClosed();
  return true;
}

// The window takes over the task, and the frame takes the window as its central widget. The
// callers close the former window first, since window_ is simply overwritten here.
void TTaskCommands::TakeTask(std::unique_ptr<model::TRpProject> task, bool folderMade) {
  auto *window = new TChildForm(std::move(task), &frame_);
  window->FolderMadeByWizard = folderMade;
  window_ = window;
  frame_.setCentralWidget(window);
  model::TRpProject &opened = window->Task();
  {
    // Each sheet's window asks after the same folders and files.
    rtl::TPathResolutionScope resolving;
    {
      // Ends with the inner block, before the current sheet is set below, so the layout runs once
      // after the last sheet and not for each one added.
      surface::TTaskOpeningScope opening;
      for (int i = 0; i < opened.SheetCount(); ++i)
        if (model::TRPForm *sheet = opened.Sheet(i))
          window->AddSheetWindow(*sheet, opened.SheetFileName(opened.SheetCode(i)), false);
    }
    // The windows laid out and the bars fitted to the last one once.
    if (editor::TRPForm *last = window->CurrentSheetWindow())
      window->SetCurrentSheet(last);
  }
  const dc::TDesignerCommandLine &line = dc::DesignerCommandLine();
  // The sheet named on the command line counts in edit-task mode only. Without it the information
  // sheet comes first, and without that the first tab.
  model::TRPForm *named =
      line.EditTaskMode ? opened.SheetByName(line.CommandLineSheetCode) : nullptr;
  if (named)
    window->ShowSheet(window->WindowOf(*named));
  else if (opened.InfoSheet())
    window->MoveInfoSheetFirst();
  else
    window->ShowFirstTab();
  // The sheet windows already exist at this point, so a change of colours needs them painted
  // again.
  if (opened.ApplyPlanColours())
    for (editor::TRPForm *sheet : window->SheetWindows())
      sheet->viewport()->update();
  window->show();
  // Told last, when the sheets are in place and one of them is current.
  frame_.SetOpenTask(window);
}

// The open task is settled and closed before the new one is read, so if the new one cannot be
// opened, false is returned and no task is open.
bool TTaskCommands::OpenTaskFolder(const std::string &folder) {
  frame_.CloseCover();
  if (window_) {
    if (window_->HasChanges()) {
      const int answer = dc::ShowDesignerBox(SaveOpenTaskText, "存盘", dc::BoxYesNoCancel);
      // Answer 0 saves, 1 drops the changes and 2 cancels. A save that fails counts like a cancel,
      // so the changes are not lost.
      if (answer == 2 || (answer == 0 && !SaveWholeTask(*window_)))
        return false; // the open task stays
    }
    CloseTaskWindow(true);
  }
  auto task = std::make_unique<model::TRpProject>();
  {
    // The opening scope and the wait box end with this block, before TakeTask starts building
    // windows with a scope of its own.
    surface::TTaskOpeningScope opening;
    const model::forms::TOpenTaskWait wait(model::TaskNameOfFolder(folder));
    if (!task->OpenTask(0, folder))
      return false;
  }
  TakeTask(std::move(task), false);
  return true;
}

void TTaskCommands::NewTask(bool newMode) {
  if (dc::DesignerCommandLine().EditTaskMode) {
    dc::ShowErrorTopmost("在编辑任务状态下无法新建任务!");
    return;
  }
  // Without the wizard nothing is closed: the open task stays as it is.
  if (!Wizard()) {
    dc::ShowInfoTopmost(NewTaskWizardMissingText, "提示");
    return;
  }
  if (window_) {
    const int answer = dc::ShowDesignerBox("是否要保存当前任务？", "保存", dc::BoxYesNoCancel);
    if (answer == 2)
      return;
    if (answer == 0 && !SaveWholeTask(*window_)) {
      dc::ShowDesignerBox("不能成功保存当前任务！", "保存失败", dc::BoxError);
      return;
    }
    // Asked only after a no to saving; anything but a yes here keeps the task open.
    if (answer == 1 && dc::ShowDesignerBox("当前任务的内容将被丢失，您肯定不保存当前任务吗？",
                                           "保存", dc::BoxYesNo) != 0)
      return;
    // A task made by the wizard but never written leaves a folder without a task file, which is
    // removed here. This has to come before the close, which clears window_.
    if (!fs::FileExists(window_->Task().TaskFilePath()) && window_->FolderMadeByWizard)
      dc::DeleteFolderSafe(window_->TaskFolder());
    CloseTaskWindow(true);
  }
  TNewTask made = Wizard()(newMode);
  // The wizard was not finished. The former task is closed by now, so the designer stays without
  // one.
  if (!made.Task)
    return;
  TakeTask(std::move(made.Task), made.FolderMade);
  frame_.ApplyAutoSave();
}

// Takes in a sheet file that already lies in the task's report folder; both adding and copying end
// here. The caller has made sure that a task window is open.
bool TTaskCommands::RegisterCopiedSheet(const std::string &target) {
  model::TRpProject &task = window_->Task();
  std::unique_ptr<model::TRPForm> sheet = surface::LoadSheetFile(&task, target);
  if (!sheet) {
    // The file was put there by the caller a moment ago, so a copy that cannot be read is not left
    // behind.
    fs::DeleteFile(target);
    dc::ShowDesignerBox("报表文件已损坏", "文件打开错误", dc::BoxError);
    return false;
  }
  const int kind = sheet->SheetKind();
  // Taken before the move: the task then owns the sheet, but the object stays where it is, so the
  // reference remains good.
  model::TRPForm &listed = *sheet;
  task.AddSheet(std::move(sheet));
  editor::TRPForm *window = window_->AddSheetWindow(listed, target, false);
  surface::TSheetSurface &s = window->Surface();
  // A task has one information sheet, so a copy of one is entered as a basic sheet. The lock has
  // to be tested here, before the line below overwrites the 2 with a 1.
  if (kind == model::skInfoTable || s.StructureLock == 2)
    SetSheetKind(s.Report(), model::skBasic);
  s.StructureLock = 1;
  try {
    taskmodel::SaveReportToFile(s.Report(), target);
  } catch (const rtl::Exception &error) {
    dc::ShowErrorTopmost(error.Message);
  }
  task.Modified = true;
  window_->RefreshTree();
  // Comes after the tree has been refreshed, so the new sheet is already listed when it is shown.
  window_->ShowSheet(window);
  return true;
}

void TTaskCommands::AddSheetToTask() {
  if (!window_ || !window_->Task().InfoSheet())
    return;
  model::TRpProject &task = window_->Task();
  const std::string file = ShowOpenDialog(ftSheetPick);
  if (file.empty())
    return;
  // A file that is no sheet is refused before anything is copied.
  int kind = 0;
  if (!taskmodel::PeekReportFileKind(file, kind)) {
    dc::ShowErrorTopmost(file + "非法!");
    return;
  }
  // Once the database structure is fixed, kinds 0 and 1 are refused and sheets of kind 2 and above
  // may still be added.
  if (!task.CanChangeDbStructure(false) && kind < 2) {
    dc::ShowErrorTopmost("任务已注册,不能加入基础报表!");
    return;
  }
  // "D:\In\S1.x" is to become "_Reports\S1.x" under the task folder; the sheet's code is then
  // taken from that file name.
  std::string target = task.TaskFolder + "_Reports\\" + FileNameOf(file);
  const std::string code = dc::SheetCodeOfFile(target);
  // The chosen file is the task's own copy of a listed sheet, so there is nothing to add.
  if (gbk::SameText(target, file) && task.HasSheet(code)) {
    dc::ShowDesignerBox("报表文件已在任务内!", "加入到任务", dc::BoxError);
    return;
  }
  // Another file with the code of a listed sheet gets a fresh code, so the copy does not overwrite
  // that sheet's file.
  if (task.HasSheet(code)) {
    int counter = 0;
    const std::string fresh = surface::NewSheetCode(&task, model::skBasic, counter);
    target = task.TaskFolder + "_Reports\\" + fresh + surface::SheetFileExt;
    // Clears a file that may still lie under the fresh name without being listed in the task.
    fs::DeleteFile(target);
    dc::ShowDesignerBox("加入报表名与任务内报表重名，已经换名为\"" + fresh + surface::SheetFileExt +
                            "\"",
                        "提示", dc::BoxError);
  }
  fs::ForceDirectories(task.TaskFolder + "_Reports");
  if (!fs::CopyFile(file, target)) {
    dc::ShowErrorTopmost(file + "非法!");
    return;
  }
  RegisterCopiedSheet(target);
}

// The copy is written from the sheet in memory, so it includes edits that are not saved yet, and
// the sheet's own file is not touched. RegisterCopiedSheet then reads it back as a new sheet.
void TTaskCommands::CopySheet() {
  editor::TRPForm *current = window_ ? window_->CurrentSheetWindow() : nullptr;
  if (!current)
    return;
  model::TRpProject &task = window_->Task();
  // With the database structure fixed, analysis sheets are the ones that can still be copied.
  if (!task.CanChangeDbStructure(false) && !current->Surface().IsAnalysisTable()) {
    dc::ShowErrorTopmost("任务已注册，不能添加数据报表");
    return;
  }
  int counter = 0;
  const std::string code = surface::NewSheetCode(&task, model::skBasic, counter);
  const std::string target = task.TaskFolder + "_Reports\\" + code + surface::SheetFileExt;
  try {
    taskmodel::SaveReportToFile(current->Sheet().Report(), target);
  } catch (const rtl::Exception &error) {
    dc::ShowErrorTopmost(error.Message);
    return;
  }
  RegisterCopiedSheet(target);
}

void TTaskCommands::RemoveSheets() {
  if (!window_)
    return;
  model::TRpProject &task = window_->Task();
  if (task.SheetCount() <= 1) {
    dc::ShowDesignerBox("任务内最少要有一张表", "移走报表", dc::BoxError);
    return;
  }
  QDialog dialog(&frame_);
  dialog.setObjectName(QStringLiteral("RemoveSheetsDialog"));
  dialog.setWindowTitle(gbk::ToQString("移走报表"));
  auto *layout = new QVBoxLayout(&dialog);
  auto *list = new QListWidget(&dialog);
  list->setObjectName(QStringLiteral("SheetList"));
  // Never the information sheet nor the parent task's; once the database
  // exists only analysis sheets.
  std::vector<editor::TRPForm *> sheets;
  // Row i of the list stands for sheets[i], so both are filled in the same order and a sheet
  // without a window appears in neither.
  for (model::TRPForm *sheet : model::RemovableSheets(task, task.CanChangeDbStructure(false)))
    if (editor::TRPForm *sheetWindow = window_->WindowOf(*sheet))
      sheets.push_back(sheetWindow);
  for (editor::TRPForm *sheet : sheets) {
    auto *item = new QListWidgetItem(
        gbk::ToQString(sheet->SheetCode() + "  " + sheet->Sheet().Report().Alias), list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(gbk::ToQString("确定"));
  buttons->button(QDialogButtonBox::Cancel)->setText(gbk::ToQString("取消"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(list);
  layout->addWidget(buttons);
  if (::common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return;
  bool any = false;
  for (int i = 0; i < list->count(); ++i)
    any = any || list->item(i)->checkState() == Qt::Checked;
  if (!any || !dc::AskYesNoTopmost("确实要永久删除选中的报表?"))
    return;
  for (int i = 0; i < list->count() && i < static_cast<int>(sheets.size()); ++i)
    if (list->item(i)->checkState() == Qt::Checked) {
      // The model sheet is fetched before its window is closed, as the window can no longer be
      // asked afterwards. The task drops the sheet last, because the window works on it until
      // then.
      model::TRPForm &sheet = sheets[static_cast<std::size_t>(i)]->Sheet();
      if (!window_->CloseSheet(sheets[static_cast<std::size_t>(i)]))
        break; // the last open sheet stays
      task.RemoveSheet(&sheet);
    }
}

// Makes the current sheet the information sheet and turns the former one into a basic sheet. Only
// a basic sheet can take the role.
void TTaskCommands::SetInfoSheet() {
  editor::TRPForm *current = window_ ? window_->CurrentSheetWindow() : nullptr;
  if (!current || current->SheetKind() == model::skInfoTable)
    return; // already the information sheet
  if (current->SheetKind() != model::skBasic) {
    dc::ShowErrorTopmost(OnlyBasicInfoSheetText);
    return;
  }
  model::TRpProject &task = window_->Task();
  // One undo step keeps both sheets' kinds and the task's code.
  taskmodel::BeginUndoOperation(model::InfoSheetUndoText);
  // Both reports are recorded before either kind changes, since undo brings back the state found
  // at this moment. A task without an information sheet records the current one alone.
  if (model::TRPForm *old = task.InfoSheet())
    taskmodel::RecordUndoState({nullptr, &old->Report(), nullptr});
  taskmodel::RecordUndoState({nullptr, &current->Sheet().Report(), nullptr});
  taskmodel::EndUndoOperation(true);
  // The former sheet is turned back first, so there are never two sheets of the information kind.
  if (model::TRPForm *old = task.InfoSheet()) {
    SetSheetKind(old->Report(), model::skBasic);
    if (editor::TRPForm *oldWindow = window_->WindowOf(*old))
      oldWindow->Surface().SetModified(true);
  }
  SetSheetKind(current->Sheet().Report(), model::skInfoTable);
  current->Surface().SetModified(true);
  // The task header names the information sheet by its code, so it has to change together with the
  // kinds.
  task.Header.UnitReportName = current->SheetCode();
  task.Modified = true;
  window_->RefreshTree();
}

void TTaskCommands::SaveSheetAsHtml() {
  editor::TRPForm *current = window_ ? window_->CurrentSheetWindow() : nullptr;
  if (!current)
    return;
  const std::string path = ShowSaveAsDialog({".HTML", "Web 文件(*.Html)", 13});
  // An empty path means the dialog was cancelled.
  if (rtl::Trim(path).empty())
    return;
  // The export works on the report as the task's interface gives it, looked up by sheet code;
  // without one nothing is written.
  exchange::IRpReport *page = window_->Task().TaskIntf().GetReportByName(current->SheetCode());
  if (!page)
    return;
  try {
    reports::ExportReportHtml(*page, path);
  } catch (const std::exception &error) {
    dc::ShowErrorTopmost(error.what());
    return;
  }
  if (dc::AskYesNoTopmost(HtmlSavedText(fs::ShownPath(path))))
    OpenOnDesktop(path);
}

void TTaskCommands::SaveSheet() {
  editor::TRPForm *current = window_ ? window_->CurrentSheetWindow() : nullptr;
  if (!current)
    return;
  const surface::TSaveContext context = SaveContextOf(*window_, current);
  // The check uses the same steps that the context hands to the save, and a sheet that fails it is
  // not written.
  if (surface::CheckValidity(current->Surface(), context.Steps))
    surface::SaveSheet(current->Surface(), false, context);
}

// For a sheet outside the task window, where the caller knows which caption has to follow a new
// file name.
bool SaveLooseSheetAs(editor::TRPForm &sheet, const std::function<void()> &renamed) {
  return surface::SaveSheetAs(sheet.Surface(), SaveContextOf(renamed));
}

void TTaskCommands::SaveSheetAs() {
  // An active workspace takes the command even when it has no current sheet; the open task's sheet
  // is not saved in its place.
  if (TSheetWorkspace *workspace = ActiveSheetWorkspace()) {
    if (editor::TRPForm *current = workspace->CurrentSheetWindow())
      SaveLooseSheetAs(*current, [workspace, current] { workspace->RenameTab(current); });
    return;
  }
  if (editor::TRPForm *current = window_ ? window_->CurrentSheetWindow() : nullptr)
    surface::SaveSheetAs(current->Surface(), SaveContextOf(*window_, current));
}

void TTaskCommands::SaveAll() {
  if (window_)
    SaveWholeTask(*window_);
}

void TTaskCommands::SaveTaskAs() {
  if (!window_)
    return;
  // The export needs a task that was saved before, so one without a task file on disk is refused.
  if (!fs::FileExists(window_->Task().TaskFilePath())) {
    dc::ShowDesignerBox(model::forms::UnsavedTaskText, model::forms::UnsavedTaskCaption,
                        dc::BoxError);
    return;
  }
  model::forms::ExportTaskAs(&frame_, window_->Task());
}

void TTaskCommands::SaveAsTemplate() {
  editor::TRPForm *current = window_ ? window_->CurrentSheetWindow() : nullptr;
  if (!current)
    return;
  try {
    surface::SaveAsTemplate(current->Surface(), surface::UserTemplateDir(), dc::TemplateDir());
  } catch (const rtl::Exception &error) {
    dc::ShowErrorTopmost(error.Message);
  }
  current->viewport()->update();
}

void TTaskCommands::ChooseWorkFolder() {
  // The chooser opens on the work folder and refuses a task folder.
  model::forms::SetWorkFolder(frame_.WorkFolder());
  const std::string chosen = model::forms::ChooseFolder(&frame_, WorkFolderCaption);
  // An empty answer means the chooser was cancelled, and the former work folder stays.
  if (!chosen.empty())
    frame_.SetWorkFolder(chosen);
}

void TTaskCommands::RunTask() {
  if (!window_)
    return;
  if (!window_->Task().IsValid()) {
    dc::ShowErrorTopmost(TaskInvalidRunText);
    return;
  }
  // Folder and program are copied now, because closing the frame may take the task window away.
  const std::string folder = window_->TaskFolder();
  const std::string program = RuntimeProgram;
  // The runtime starts only once the designer has closed: a cancelled
  // save question leaves the designer, and nothing else, running.
  if (!frame_.close())
    return;
  // Closing can save the task and so change whether it is valid, hence the second test. If the
  // window is gone, CloseTaskWindow has kept the answer in lastClosedValid_.
  TChildForm *stillOpen = window_;
  const bool valid = stillOpen ? stillOpen->Task().IsValid() : lastClosedValid_;
  if (!valid) {
    dc::ShowErrorTopmost(TaskInvalidRunText);
    return;
  }
  // In edit-task mode the command ends with closing the designer, and the runtime is not started.
  if (dc::DesignerCommandLine().EditTaskMode)
    return;
  // The task keeps its folder with backslashes; the started program gets it in the system's own
  // form.
  std::string native = fs::ToNative(folder);
  ::common::system::StartProgram(program, {native});
}

} // namespace designer::shell
