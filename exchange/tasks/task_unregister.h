// Unregistering a task from this computer: its entry leaves the installed
// tasks (units/task_registry.h), this computer's name leaves the task's
// registration list (task.ini), and when no computer is left the task's
// data may be cleared. The task folder and its definitions stay.
//
// All of one unregistering or none: every question is asked before
// anything is written; task.ini and Userinfo.ini are written first (each
// replaced whole) and the installed-task list after them in one change of
// the settings store; when that change fails the two files get their old
// bytes back and the list is read again, so every registration stays as it
// was. Only then is the data folder deleted.
#pragma once

#include <functional>
#include <string>

namespace taskmodel {
class TTask;
}

namespace units {
class TRpTaskRegMgr;
}

namespace exchange::tasks {

inline constexpr const char *UnregisterCaption = "注销任务";
inline constexpr const char *TaskInUseText = "该任务正在使用，不能注销!";
inline constexpr const char *ConfirmUnregisterText = "确实要注销该任务吗？";
inline constexpr const char *UnregisteredText = "注销成功！";
inline constexpr const char *ClearDataCaption = "警告---清空数据";
inline constexpr const char *TaskListNotWrittenText =
    "不能写入已安装任务列表，注销未完成，任务的注册信息保持不变！";
inline constexpr const char *DataNotClearedText = "不能删除任务数据：";
inline constexpr const char *NotTaskAdminText = "你不是任务管理员，不能注销任务！";

// "您要清空全部数据吗?", a line break, "清空数据后", the caption in double
// quotation marks and the rest of the warning.
std::string ClearDataQuestion(const std::string &caption);

struct TUnregisterOptions {
  // This computer's name as the registration lists it.
  std::string computerName;
  // Asks the clear-data question; true for Yes. None: never asked.
  std::function<bool(const std::string &question)> askClearData;
};

// Unregisters the registry's entry at the index. Without mayAsk the data
// is never cleared. Raises TaskListNotWrittenText (nothing changed) or
// DataNotClearedText (registrations changed, data partly left).
void UnregisterTask(units::TRpTaskRegMgr &registry, int index, bool mayAsk,
                    const TUnregisterOptions &options);

// The steps of the dialog's "注销" button, for the entry at the index.
struct TUnregisterSteps {
  // The open task's file, empty when none.
  std::function<std::string()> openTaskFile;
  // A Yes/No question (text, caption); true for Yes.
  std::function<bool(const std::string &text, const std::string &caption)> ask;
  // An information box (text, caption).
  std::function<void(const std::string &text, const std::string &caption)> inform;
  // Logs the user in to a protected task and raises unless the user is
  // the task's administrator; none: a protected task is refused with
  // NotTaskAdminText.
  std::function<void(taskmodel::TTask &task)> requireAdmin;
  TUnregisterOptions options;
};

// True when the task was unregistered. The task in use is refused; a
// task whose file cannot be read is unregistered after its error is shown,
// but its data is not offered for clearing, since nobody could be checked
// as its administrator.
bool RunUnregisterSteps(units::TRpTaskRegMgr &registry, int index, const TUnregisterSteps &steps);

} // namespace exchange::tasks
