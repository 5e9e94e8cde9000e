/*
 * Takes a task off this computer while keeping its registration files and the installed-task list
 * in step. RunUnregisterSteps handles the dialogue: it refuses the task in use, asks for
 * confirmation, opens the task to check the user, and hands over to UnregisterTask. UnregisterTask
 * settles its questions on an in-memory registration, keeps the old file bytes, writes the files
 * and then the list, and rolls both back if a write fails. Deleting the data comes last because it
 * cannot be rolled back.
 */
#include "exchange/tasks/task_unregister.h"

#include <optional>

#include "common/files/folder_tree.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_registration.h"
#include "units/registry/rp_task_reg_mgr.h"

namespace exchange::tasks {

namespace {

// A file's bytes before a change, to be put back when the change as a
// whole fails.
class TKeptFileBytes {
public:
  // bytes_ is read through path_, which works because path_ is declared first and so initialised
  // first. An empty optional stands for a file that was not there, and Restore then deletes what
  // was written since.
  explicit TKeptFileBytes(std::string path) : path_(std::move(path)), bytes_(fs::ReadFile(path_)) {}
  void Restore() const {
    if (bytes_)
      fs::ReplaceFile(path_, *bytes_);
    else
      fs::DeleteFile(path_);
  }

private:
  std::string path_;
  std::optional<std::string> bytes_;
};

bool RemoveComputer(rtl::TStringList &list, const std::string &computer) {
  bool removed = false;
  // Runs backwards so that deleting an entry does not shift those still to be looked at;
  // duplicates of the name go too.
  for (int i = list.Count() - 1; i >= 0; --i)
    if (gbk::SameText(list[i], computer)) {
      list.Delete(i);
      removed = true;
    }
  return removed;
}

} // namespace

std::string ClearDataQuestion(const std::string &caption) {
  return std::string("您要清空全部数据吗?\r\n清空数据后\"") + caption +
         "\"的全部报表期下全部报表户的数据都将被删除并且不可恢复!";
}

void UnregisterTask(units::TRpTaskRegMgr &registry, int index, bool mayAsk,
                    const TUnregisterOptions &options) {
  // A copy, so the caption and paths do not depend on the registry's entry, which is deleted
  // further down.
  const units::TTaskEntry entry = registry.GetItem(index);
  const std::string folder = common::ExtractFilePath(entry.FileName);
  const std::string taskIni = folder + "task.ini";
  const std::string userInfo = folder + "Userinfo.ini";
  const std::string dataFolder = folder + "data";
  const bool hasData = fs::DirectoryExists(dataFolder);
  const auto ask = [&] {
    return mayAsk && options.askClearData && options.askClearData(ClearDataQuestion(entry.Caption));
  };

  // Everything is decided before anything is written.
  const bool hasIni = fs::FileExists(taskIni);
  taskmodel::TRegisterInfo registration;
  bool clearData = false;
  if (hasIni) {
    registration.LoadRegistration(taskIni);
    registration.LoadOwnUnit(userInfo);
    RemoveComputer(registration.UserList, options.computerName);
    // The own unit is cleared only when no computer is left and AllowEmptyData is set: at once if
    // there is no data folder, otherwise only after a Yes. On a No both the data and the own unit
    // stay.
    if (registration.UserList.Count() == 0 && registration.AllowEmptyData) {
      if (!hasData) {
        registration.ClearOwnUnit();
      } else if (ask()) {
        clearData = true;
        registration.ClearOwnUnit();
      }
    }
  } else {
    clearData = hasData && ask();
  }

  // Both snapshots have to be taken before the first save, or Restore would put back the new
  // contents.
  const TKeptFileBytes keptIni(taskIni);
  const TKeptFileBytes keptUserInfo(userInfo);
  try {
    if (hasIni) {
      registration.SaveRegistration(taskIni);
      registration.SaveOwnUnit(userInfo);
    }
    registry.Delete(index);
    if (!registry.SaveToRegistry())
      throw rtl::Exception(TaskListNotWrittenText);
  } catch (...) {
    if (hasIni) {
      keptIni.Restore();
      keptUserInfo.Restore();
    }
    // The entry may already be gone from the list in memory, so it is read again from the store.
    registry.Reload();
    throw;
  }
  if (clearData && !fs::DeleteTree(dataFolder))
    throw rtl::Exception(DataNotClearedText + dataFolder);
}

bool RunUnregisterSteps(units::TRpTaskRegMgr &registry, int index, const TUnregisterSteps &steps) {
  const units::TTaskEntry *entry = registry.ItemOrNil(index);
  if (entry == nullptr)
    return false;
  const std::string folder = common::ExtractFilePath(entry->FileName);
  const std::string openFile = steps.openTaskFile ? steps.openTaskFile() : std::string();
  // Folders are compared, not file names, so any open file directly in the task's folder counts as
  // the task being in use.
  if (!openFile.empty() &&
      gbk::SameText(common::ExcludeTrailingBackslash(folder),
                    common::ExcludeTrailingBackslash(common::ExtractFilePath(openFile)))) {
    steps.inform(TaskInUseText, "提示");
    return false;
  }
  if (!steps.ask(ConfirmUnregisterText, "确认"))
    return false;
  bool checked = false;
  {
    // The inner block destroys the task object before UnregisterTask rewrites its files and
    // perhaps deletes its data.
    taskmodel::TTask task;
    try {
      task.Open(entry->FileName, false);
      checked = true;
    } catch (const std::exception &e) {
      steps.inform(e.what(), "提示");
    }
    if (checked) {
      // Raises for a cancelled login or another user: nothing changes.
      if (steps.requireAdmin)
        steps.requireAdmin(task);
      else if (task.IsPasswordNeeded())
        throw rtl::Exception(NotTaskAdminText);
    }
  }
  // checked becomes mayAsk: a task that could not be opened is unregistered without the clear-data
  // question.
  UnregisterTask(registry, index, checked, steps.options);
  steps.inform(UnregisteredText, "提示");
  return true;
}

} // namespace exchange::tasks
