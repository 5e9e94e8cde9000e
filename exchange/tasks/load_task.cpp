/*
 * Decides what happens to one task package and carries that out, asking the user through the
 * host's callbacks. CompareWithInstalledTask comes first: it fills the shared TLoadTaskInfo from
 * the package header and the registry, and its outcome tells the caller which step follows. For a
 * new task, or a replacement going to another folder, AcceptNewTaskFolder then checks the chosen
 * path and sets targetFolder. RunLoadTaskAction comes last and relies on the action, target and
 * installed-task fields set before it. A refusal in that last step travels as a cancel exception,
 * while the earlier steps report it by their return value.
 */
#include "exchange/tasks/load_task.h"

#include "common/files/file_paths.h"
#include "common/text/name_value_text.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/fs/temp.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_registration.h"
#include "taskmodel/task_tools/task_structure_copy.h"
#include "units/registry/rp_task_reg_mgr.h"

namespace exchange::tasks {

namespace {

// The text counts as well as the type: the wizard's Guard also ends quietly on a plain exception
// whose message is "cancel".
[[noreturn]] void Cancel() {
  throw rtl::ECancelException("cancel");
}

TTaskPackageExtractOptions ExtractOptions(const TLoadTaskInfo &info, const TLoadTaskHost &host) {
  TTaskPackageExtractOptions options;
  options.sender = info.sender;
  options.confirm = host.confirm;
  return options;
}

// Unpacks the package after the user confirmed its contents; a declined
// package stops the step.
void UnpackConfirmed(const TLoadTaskInfo &info, const TLoadTaskHost &host, lib::IProgress *progress,
                     const std::string &target) {
  if (!ExtractTaskPackageFile(info.packageFile, progress, target, ExtractOptions(info, host)))
    Cancel();
}

// targetFolder must already end in a backslash, because the file name is appended directly. A
// missing registerTask callback counts as a refused registration, and taskFileToOpen is set only
// after registration succeeded.
void UnpackAndRegister(TLoadTaskInfo &info, const TLoadTaskHost &host, lib::IProgress *progress,
                       bool openAtOnce) {
  UnpackConfirmed(info, host, progress, info.targetFolder);
  const std::string taskFile = info.targetFolder + "TASK.PRJ";
  if (!host.registerTask || !host.registerTask(taskFile, openAtOnce))
    Cancel();
  info.taskFileToOpen = taskFile;
}

std::string InstalledDescription(const units::TTaskEntry &entry, const std::string &folder) {
  return "\r\n任务名称：" + entry.Caption + "\r\n路　　径：" + folder + "\r\nＧＵＩＤ：" +
         entry.Guid + "\r\n\r\n";
}

} // namespace

const char *LoadTaskActionText(int action) {
  switch (action) {
  case latReplace:
    return "注销旧任务，注册新任务";
  case latReplaceImport:
    return "注销旧任务，注册新任务并导入旧任务的数据";
  case latSavePackage:
    return "另存任务包，以后处理";
  case latDiscard:
    return "抛弃任务包";
  default:
    return "";
  }
}

TCompareOutcome CompareWithInstalledTask(TLoadTaskInfo &info, const TLoadTaskHost &host) {
  info.header = ReadTaskSendPackageHeaderFile(info.packageFile);
  units::TRpTaskRegMgr &registry = *host.registry;
  // Reloaded first so that the lookup and installedIndex refer to the current list of tasks.
  registry.Reload();
  info.installedIndex = registry.IndexOf(info.header.guid, info.header.majorVersion);
  if (info.installedIndex < 0) {
    info.action = latNewTask;
    return TCompareOutcome::NewTask;
  }
  units::TTaskEntry entry;
  registry.CopyEntry(info.installedIndex, entry);
  // The trailing backslash is part of the contract: for an update this string becomes
  // targetFolder, to which file names are appended.
  info.installedFolder = common::IncludeTrailingBackslash(common::ExtractFilePath(entry.FileName));
  info.installedVersion = entry.MainVersion;
  const std::string open = host.openTaskFile ? host.openTaskFile() : std::string();
  // Folders are compared, not file names. The open task must be closed before the user can go on
  // to overwrite or replace its files.
  if (!open.empty() && common::SamePath(common::ExtractFilePath(open), info.installedFolder)) {
    if (!host.ask(SameTaskOpenText))
      return TCompareOutcome::Declined;
    host.closeOpenTask();
  }
  const std::string description = InstalledDescription(entry, info.installedFolder);
  // IndexOf can also return an entry of another version, so the version is compared here. Only an
  // equal one may be updated in place; otherwise action stays unset until the handling page
  // chooses it.
  if (info.installedVersion != info.header.majorVersion) {
    const std::string question = "待装入任务\r\n任务名称：" + info.header.caption +
                                 "\r\nＧＵＩＤ：" + info.header.guid + "\r\nversion ：" +
                                 info.header.majorVersion + "\r\n\r\n" + "与已注册任务" +
                                 description + "源自同一任务，是否选择处理方法？";
    return host.ask(question) ? TCompareOutcome::Handling : TCompareOutcome::Declined;
  }
  bool keepAnalysis = false, noAuditMerge = false;
  if (!host.askUpdate("待装入任务与已注册任务" + description + "数据结构相同，是否需要更新原任务？",
                      keepAnalysis, noAuditMerge))
    return TCompareOutcome::Declined;
  // The boxes are worded as negatives and the options as positives, so the values are inverted:
  // ticking "不更新分析表" gives keepAnalysis = true and stores overrideanalyser=false.
  common::StoreParamValue(info.options, "overrideanalyser", keepAnalysis ? "false" : "true");
  common::StoreParamValue(info.options, "mergeAudit", noAuditMerge ? "false" : "true");
  info.action = latUpdate;
  info.targetFolder = info.installedFolder;
  return TCompareOutcome::Update;
}

std::string ProposedNewTaskPath(const TLoadTaskInfo &info, const TLoadTaskHost &host) {
  const std::string parent = info.targetFolder.empty() ? host.defaultTaskFolder : info.targetFolder;
  // Removing and then adding the backslash leaves exactly one, so "D:\Tasks" and "D:\Tasks\" give
  // the same proposal.
  return common::IncludeTrailingBackslash(common::ExcludeTrailingBackslash(parent)) +
         ProposedTaskFolderName(info.header);
}

bool AcceptNewTaskFolder(TLoadTaskInfo &info, const TLoadTaskHost &host, std::string path) {
  path = common::ExcludeTrailingBackslash(rtl::Trim(path));
  if (path.empty()) {
    host.inform(NoTargetFolderText);
    return false;
  }
  // Every task folder gets the .QRP extension: "D:\Tasks\Report" is checked as
  // "D:\Tasks\Report.QRP" and stored in targetFolder with a backslash after it.
  path = common::ChangeFileExt(path, ".QRP");
  const std::string folder = common::IncludeTrailingBackslash(path);
  if (fs::DirectoryExists(path)) {
    host.registry->Reload();
    // A folder holding a registered task is refused outright; only an unregistered one may be
    // overwritten, after a question.
    if (host.registry->IndexOfFile(folder + "TASK.PRJ") >= 0) {
      host.inform(SameActiveTaskText);
      return false;
    }
    taskmodel::TRegisterInfo there;
    there.LoadRegistration(folder + "task.ini");
    if (there.MainVersion != info.header.majorVersion) {
      if (!host.ask(OtherStructureTaskText))
        return false;
      // A folder of another structure is removed whole before unpacking, so no old files mix with
      // the new ones. With an equal version the folder stays and the package is unpacked over it.
      if (!fs::DeleteTree(path)) {
        host.inform(CannotDeleteTaskFolderText + path);
        return false;
      }
    } else if (!host.ask(SameStructureTaskText)) {
      return false;
    }
  } else {
    // Made and removed again: proves the folder can be made.
    if (!fs::ForceDirectories(path) || !fs::DeleteTree(path)) {
      host.inform(CannotCreateTaskFolderText + path);
      return false;
    }
  }
  info.targetFolder = folder;
  return true;
}

// Opens the task only long enough to register it; the local task object goes away on return, also
// when opening raises.
void RegisterTaskFileQuietly(const std::string &taskFile, taskmodel::IReportLoader *loader) {
  taskmodel::TTask task(loader);
  task.OpenFolder(common::ExtractFilePath(taskFile), true);
  units::RegisterOpenedTask(task);
}

void RunLoadTaskAction(TLoadTaskInfo &info, const TLoadTaskHost &host, lib::IProgress *progress,
                       bool openAtOnce) {
  switch (info.action) {
  case latReplace:
  case latReplaceImport: {
    // Unregistered without asking, so its data stay.
    if (info.installedIndex >= 0)
      UnregisterTask(*host.registry, info.installedIndex, false, host.unregister);
    UnpackAndRegister(info, host, progress, openAtOnce);
    // The script is looked for after unpacking, in the new task's folder, under the old task's
    // version: for installedVersion "3" it is "_resources\3.sct". If it is absent the user is only
    // told, and the new task stays installed.
    if (info.action == latReplaceImport &&
        !fs::FileExists(info.targetFolder + "_resources\\" + info.installedVersion + ".sct"))
      host.inform(NoUpgradeScriptText);
    break;
  }
  case latSavePackage:
    // For this action targetFolder holds the full name of the file to write, not a folder.
    if (!fs::CopyFile(info.packageFile, info.targetFolder))
      throw rtl::Exception("不能保存任务包：" + fs::ShownPath(info.targetFolder));
    break;
  case latUpdate: {
    // The task is registered but its folder is gone, so there is nothing to merge with: the
    // package is installed like a new task.
    if (!fs::DirectoryExists(info.targetFolder)) {
      fs::ForceDirectories(info.targetFolder);
      UnpackAndRegister(info, host, progress, openAtOnce);
      break;
    }
    // The copy is unpacked in a private folder, never inside the task.
    const std::string copy = common::IncludeTrailingBackslash(fs::MakeTempFolder("update"));
    try {
      UnpackConfirmed(info, host, progress, copy);
      taskmodel::UpdateTaskFromCopy(
          copy, info.targetFolder,
          common::FetchParamValue(info.options, "overrideanalyser") == "true",
          common::FetchParamValue(info.options, "mergeAudit") == "true", host.loader);
    } catch (...) {
      fs::DeleteTree(copy);
      throw;
    }
    fs::DeleteTree(copy);
    // No registration is needed here, since the task is already registered in this folder.
    info.taskFileToOpen = info.targetFolder + "TASK.PRJ";
    break;
  }
  case latNewTask:
    UnpackAndRegister(info, host, progress, openAtOnce);
    break;
  // latDiscard and latNone end here: nothing is written, and taskFileToOpen is left as it was.
  default:
    break;
  }
}

} // namespace exchange::tasks
