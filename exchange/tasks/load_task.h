// Installing a task send package (".QSK") in this installation: what the
// load-task wizard decides for one package and then does, without a window.
// The package's header is compared with the installed tasks: a task not
// installed (by GUID and major version) becomes a new task in a folder the
// user is shown and confirms; the installed task of the same identity is
// updated in place keeping its data; one of another version may be
// replaced, the package kept for later or dropped.
//
// Every unpacking goes through the package's confirmation (sender, entries,
// scripts and formulas shown before anything is written); a declined
// package writes nothing and stops the step with "cancel".
#pragma once

#include <functional>
#include <string>

#include "exchange/tasks/task_send_package.h"
#include "exchange/tasks/task_unregister.h"

namespace lib {
class IProgress;
}
namespace taskmodel {
class IReportLoader;
}
namespace units {
class TRpTaskRegMgr;
}

namespace exchange::tasks {

inline constexpr const char *LoadTaskCaption = "装入任务";
inline constexpr const char *SameTaskOpenText =
    "当前打开的任务与要装载的任务源自同一任务\r\n是否关闭当前任务并继续？";
inline constexpr const char *NoTargetFolderText = "请指定任务保存在何处！";
inline constexpr const char *SameActiveTaskText =
    "您指定的路径下已经保存了相同名称的活动任务！\r\n请重新指定";
inline constexpr const char *OtherStructureTaskText =
    "您指定的路径下已经保存了相同名称但数据结构不同的非活动任务！\r\n"
    "是否覆盖此任务（数据也会被覆盖）？";
inline constexpr const char *SameStructureTaskText =
    "您指定的路径下已经保存了相同名称且数据结构相同的非活动任务！\r\n"
    "是否覆盖此任务（数据不会被覆盖）？";
inline constexpr const char *CannotDeleteTaskFolderText = "不能删除任务目录：";
inline constexpr const char *CannotCreateTaskFolderText = "不能创建任务文件夹：";
inline constexpr const char *NoUpgradeScriptText =
    "无法导入旧任务中的数据\r\n升级需要的脚本不存在！\r\n您可以手工导入以前数据";
inline constexpr const char *NoPackageText = "没有指定任务包或指定的任务包不存在！";

// The actions of one package.
enum TLoadTaskAction : int {
  latNone = 0,
  latReplace = 1,       // "注销旧任务，注册新任务"
  latReplaceImport = 2, // "注销旧任务，注册新任务并导入旧任务的数据"
  latSavePackage = 3,   // "另存任务包，以后处理"
  latDiscard = 4,       // "抛弃任务包"
  latUpdate = 5,        // the installed task of the same identity, in place
  latNewTask = 6,       // a new task folder
};
// The texts of actions 1 to 4 as the handling page lists them.
const char *LoadTaskActionText(int action);

struct TLoadTaskInfo {
  std::string options; // ";"-separated: overrideanalyser, mergeAudit
  std::string way;     // "package", "ftp", "email" or "server"
  std::string packageFile;
  std::string sender; // where the package came from, shown before installing
  // The task folder to write (with a trailing backslash), or for action 3
  // the file the package is saved to.
  std::string targetFolder;
  int action = latNone;
  TTaskPackageHeader header;
  int installedIndex = -1;
  std::string installedFolder;
  std::string installedVersion;
  std::string taskFileToOpen;
};

// What the decisions need from the program around them.
struct TLoadTaskHost {
  units::TRpTaskRegMgr *registry = nullptr;
  taskmodel::IReportLoader *loader = nullptr; // opens tasks for an update
  std::string defaultTaskFolder;
  std::function<std::string()> openTaskFile; // empty: no task open
  std::function<void()> closeOpenTask;
  std::function<bool(const std::string &question)> ask; // Yes/No
  std::function<void(const std::string &text)> inform;
  // The update question ("更新"/"取消" and the boxes "不更新分析表",
  // "不进行审核公式合并"); true for "更新".
  std::function<bool(const std::string &text, bool &keepAnalysis, bool &noAuditMerge)> askUpdate;
  // Shows what a package installs; true to install it.
  TTaskPackageConfirm confirm;
  // Registers the task file (opening it when asked); false when it was not
  // registered (the registration dialog cancelled, an invalid task).
  std::function<bool(const std::string &taskFile, bool open)> registerTask;
  TUnregisterOptions unregister;
};

// Where the comparison leads.
enum class TCompareOutcome { Declined, NewTask, Handling, Update };

// Reads the package's header (BadTaskPackageHeaderText for another file)
// and finds the installed task of its GUID and major version.
TCompareOutcome CompareWithInstalledTask(TLoadTaskInfo &info, const TLoadTaskHost &host);

// The folder proposed for a new task: the given target folder (else the
// default task folder) and the package's clean folder name.
std::string ProposedNewTaskPath(const TLoadTaskInfo &info, const TLoadTaskHost &host);

// The new-task folder's "next": true with the target folder set; false when
// the page stays (the reason told or the user declined).
bool AcceptNewTaskFolder(TLoadTaskInfo &info, const TLoadTaskHost &host, std::string path);

// Registers the task of the file without opening it in a window (the
// mailbox way registers every package it loads); raises what opening the
// task raises.
void RegisterTaskFileQuietly(const std::string &taskFile, taskmodel::IReportLoader *loader);

// Carries out the chosen action; raises "cancel" when the package was
// declined or the task not registered. A new task is opened at once with
// openAtOnce, else its file is left in taskFileToOpen.
void RunLoadTaskAction(TLoadTaskInfo &info, const TLoadTaskHost &host, lib::IProgress *progress,
                       bool openAtOnce);

} // namespace exchange::tasks
