// The task and file commands of the frame and the operations behind them:
// opening a task folder into the task window (asking first about the
// changes of the task that is open), saving the whole task, the recent
// list of five task folders in the settings store, adding, copying and
// removing sheets, the information sheet, single-sheet saves, templates,
// the work folder and the hand-over to the runtime program, which starts
// only after the designer has closed.
//
// Two steps belong to other parts and come as narrow functions that the
// program fills at start-up: the task's checks before a whole save and
// the new-task wizard. Until they are filled the commands that need them
// say so and change nothing.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "designer/model/model_project.h"

class QWidget;

namespace designer::editor {
class TRPForm;
}

namespace designer::shell {

class TChildForm;
class TMainForm;

inline constexpr const char *OnlyBasicInfoSheetText = "只有基本表才能设为信息表!";
inline constexpr const char *RecentTasksKey = "\\Software\\Corvane\\Quillmark\\Lomvex\\ProFiles";
inline constexpr int RecentTaskCount = 5;
inline constexpr const char *TaskCheckMissingText = "任务合法性检查尚未提供";
inline constexpr const char *NewTaskWizardMissingText = "新建任务向导尚未提供";
inline constexpr const char *ForceSaveTaskText = "要强行保存吗？";
inline constexpr const char *SaveOpenTaskText = "你要保存所有当前报表任务内容吗？";
inline std::string HtmlSavedText(const std::string &shownPath) {
  return "已成功保存到了" + shownPath + ",要马上查看吗?";
}
inline constexpr const char *TaskInvalidRunText = "任务不合法不能运行!";
inline constexpr const char *WorkFolderCaption = "选择工作目录";

// The task's checks (they show their findings); true when they pass.
using TTaskCheck = std::function<bool(model::TRpProject &task)>;
void SetTaskCheck(TTaskCheck check);
// The model's checks before a save (the program installs them): the
// sheets, the cycle search across sheets and the task's own, through the
// formula service; without one the clerk is told and nothing passes.
bool CheckTaskBeforeSave(model::TRpProject &task);
// Runs the checks; `available` false (and the clerk told) when none is
// installed.
bool RunTaskCheck(model::TRpProject &task, bool &available);

// The new-task wizard: the task it made and opened (nullptr when
// cancelled), and whether it made the task's folder itself.
struct TNewTask {
  std::unique_ptr<model::TRpProject> Task;
  bool FolderMade = false;
};
// newMode false reads a whole workbook into the new task instead.
using TNewTaskWizard = std::function<TNewTask(bool newMode)>;
void SetNewTaskWizard(TNewTaskWizard wizard);
// The wizard the program installs: a new task made (and its folder) by
// the new-task wizard, or read from a workbook it asks for.
TNewTask RunTaskWizard(QWidget *parent, bool newMode);

// The recent task folders, newest first, as spelt when opened.
std::vector<std::string> RecentTasks();
// The folder goes first (an equal entry leaves its old place); the list is
// read from the store first when asked, and stored with five entries.
void AddRecentTask(const std::string &folder, bool reload);

inline constexpr const char *BadTaskNameText =
    "任务名称不合法，只能是一个文件夹名，不能含有路径或特殊字符:";
// Renames the task's folder to "<parent><name>.QRP\" for the task options
// (a plain name only, refused with a message otherwise): the task, its
// sheets' files and the recent list (spelling kept, the new folder first)
// follow. False, with nothing changed, when refused or the rename fails.
bool RenameTaskFolder(TChildForm &window, const std::string &name);

// Saves the task: checks (a failure asks "要强行保存吗？"), the task file,
// then every changed sheet (every sheet while the task is invalid or its
// database may still change). False when anything was not saved,
// declined included.
bool SaveWholeTask(TChildForm &window);

// "另存表样为" for a sheet of no task: the sheet's check, then the file the
// clerk names, whose name becomes the sheet's code (`renamed` runs then).
// True when written.
bool SaveLooseSheetAs(editor::TRPForm &sheet, const std::function<void()> &renamed);

class TTaskCommands {
public:
  explicit TTaskCommands(TMainForm &frame);
  ~TTaskCommands();
  TTaskCommands(const TTaskCommands &) = delete;
  TTaskCommands &operator=(const TTaskCommands &) = delete;

  TChildForm *Window() const { return window_; }
  // Empty: the open dialog asks. True when a task was opened.
  bool OpenTaskFolder(const std::string &folder);
  // The close question unless quiet, then the window closes (the folder
  // goes first in the recent list). False when the clerk stays.
  bool CloseTaskWindow(bool quiet);
  // The recent-task menu as it drops down.
  std::vector<std::string> RecentMenuFolders() const;

  // "新建报表任务", or with newMode false "读入整个Book成报表任务".
  void NewTask(bool newMode = true);
  void AddSheetToTask();
  void CopySheet();
  void RemoveSheets();
  void SetInfoSheet();
  void SaveSheet();
  void SaveSheetAs();
  // "另存表样为HTML": the current sheet as a web page, then offered to view.
  void SaveSheetAsHtml();
  void SaveAll();
  void SaveTaskAs();
  void SaveAsTemplate();
  void ChooseWorkFolder();
  void RunTask();

  // The runtime program "运行任务" starts (the program beside this one).
  std::string RuntimeProgram;
  // Told each time the task window has closed (the picker's close text).
  std::function<void()> WindowClosed;

private:
  void Install();
  void TakeTask(std::unique_ptr<model::TRpProject> task, bool folderMade);
  // Reads a copy placed in "_Reports" and lists it (AddRpToPro's end).
  bool RegisterCopiedSheet(const std::string &target);

  TMainForm &frame_;
  TChildForm *window_ = nullptr;
  bool lastClosedValid_ = true;
};

// The commands of this process, nullptr before they are installed.
TTaskCommands *TaskCommands();
// Gives the frame its task and file commands and the model its shell
// seams; they live as long as the returned object.
std::unique_ptr<TTaskCommands> InstallTaskCommands(TMainForm &frame);

} // namespace designer::shell
