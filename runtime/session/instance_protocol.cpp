/*
 * Lets running copies of the program exchange short texts over a local channel. The receiving side
 * answers each request at once and leaves the work it asks for to the event loop; the sending side
 * finds the live copies, asks each for its active task and hands a location to the fitting one.
 * Both sides compare tasks by folder, so a task file and its folder count as the same task. The
 * last functions pass the task list to a sibling program and turn dropped paths into host calls.
 */
#include "runtime/session/instance_protocol.h"

#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <utility>

#include "common/files/file_paths.h"
#include "common/text/name_value_text.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/text_case.h"
#include "platform/win/local_channel.h"
#include "taskmodel/desktop/running_copies.h"
#include "taskmodel/task_files/task_ids.h"
#include "taskmodel/text/key_value_text.h"
#include "taskmodel/text/period_codes.h"

namespace runtime {

namespace {

// Returns a reference to the static pointer, so SetInstalledTasks can assign through it. It is
// null until then, and every reader here tests it first.
const IInstalledTasks *&InstalledTasks() {
  static const IInstalledTasks *tasks = nullptr;
  return tasks;
}

std::string UpperExt(std::string_view path) {
  return rtl::UpperCase(common::ExtractFileExt(path));
}

// The task folder (trailing backslash) of a task folder or task file path.
std::string TaskFolderOf(const std::string &path) {
  // The backslash comes off first so that the folder's own extension is what gets compared. Other
  // paths count as files: "c:\T\TASK.PRJ" gives "c:\T\".
  if (UpperExt(common::ExcludeTrailingBackslash(path)) == TaskFolderExt)
    return common::IncludeTrailingBackslash(path);
  return common::ExtractFilePath(path);
}

QString NativeQString(const std::string &native) {
  return QString::fromUtf8(native.data(), static_cast<qsizetype>(native.size()));
}

} // namespace

// An empty path matches nothing, not even another empty one, so a copy without an open task is
// never taken for the wanted one.
bool IsSameTaskFolder(const std::string &a, const std::string &b) {
  return !a.empty() && !b.empty() && rtl::SameText(TaskFolderOf(a), TaskFolderOf(b));
}

void SetInstalledTasks(const IInstalledTasks *tasks) {
  InstalledTasks() = tasks;
}

std::vector<TInstalledTaskRef> InstalledTaskList() {
  return InstalledTasks() ? InstalledTasks()->Tasks() : std::vector<TInstalledTaskRef>();
}

// The active task counts even when the registry does not list it or none is installed.
bool IsRegisteredTaskFolder(const std::string &folder, const IInstanceHost &host) {
  if (IsSameTaskFolder(folder, host.ActiveTaskFile()))
    return true;
  return InstalledTasks() && InstalledTasks()->IsRegisteredTaskFolder(folder);
}

std::string RegisteredTaskFileOfId(const std::string &taskId) {
  // An id too short for two parts of TaskIdPartLength is refused before splitting. The minor part
  // is split off but plays no role in the lookup.
  if (!InstalledTasks() || taskId.size() < 2 * taskmodel::TaskIdPartLength)
    return {};
  std::string guid, major, minor;
  taskmodel::SplitTaskId(taskId, guid, major, minor);
  return InstalledTasks()->TaskFileOf(guid, major);
}

// --- Receiving ---------------------------------------------------------------

TInstanceServer::TInstanceServer(IInstanceHost &host) : host_(host) {
  channel_ = std::make_unique<win::TLocalChannel>(
      InstanceChannelKind, [this](const std::string &request) { return Answer(request); });
}

TInstanceServer::~TInstanceServer() = default;

const std::string &TInstanceServer::ChannelName() const {
  return channel_->Name();
}

void TInstanceServer::Later(std::function<void()> work) {
  // A zero timer runs the work from the event loop, after Answer has returned its reply, so a
  // dialog in the work cannot hold up the sender. With queue_ as context, work still pending is
  // dropped once queue_ is destroyed.
  QTimer::singleShot(0, &queue_, std::move(work));
}

std::string TInstanceServer::Answer(const std::string &request) {
  // The bare word is matched whole, before the text is read as keys. After it a non-empty cmd
  // wins: act is then not looked at, and an unknown cmd gets an empty reply.
  if (request == "close") {
    Later([this] { host_.Close(); });
    return {};
  }
  const std::string command = taskmodel::GetKeyValue(request, "cmd");
  if (!command.empty()) {
    const std::string param = taskmodel::GetKeyValue(request, "param");
    if (command == "who")
      return InstanceWho;
    if (command == "activetask")
      return host_.ActiveTaskFile();
    if (command == "locate")
      return AnswerLocate(param);
    if (command == "result")
      lastReply_ = param;
    return {};
  }
  const std::string act = taskmodel::GetKeyValue(request, "act");
  if (act == "opentask") {
    const std::string file = RegisteredTaskFileOfId(taskmodel::GetKeyValue(request, "taskid"));
    if (!file.empty())
      Later([this, file] { host_.OpenTaskFile(file); });
  } else if (act == "closesys") {
    Later([this] { host_.CloseSystem(); });
  }
  return {};
}

// InstanceOk says that the request was accepted, not that it was carried out: for a package it
// goes out before the user has been asked. An empty reply means refused.
std::string TInstanceServer::AnswerLocate(const std::string &location) {
  TAppParam request;
  ReadLocationText(location, request, true);
  const std::string &path = request.TaskPath;
  if (path.empty())
    return {};
  const std::string folder = TaskFolderOf(path);
  if (IsTaskFolderPath(folder) && IsRegisteredTaskFolder(folder, host_)) {
    request.TaskPath = folder;
    // The request is captured by value, since the local is gone when the work runs.
    Later([this, request] { host_.Locate(request); });
    return InstanceOk;
  }
  if (UpperExt(path) == TaskPackageExt && fs::FileExists(path)) {
    Later([this, path] {
      if (host_.Confirm(LoadPackageQuestion + path + LoadPackageQuestionTail))
        host_.LoadTaskPackage(path);
    });
    return InstanceOk;
  }
  return {};
}

// --- Sending -------------------------------------------------------------------

std::string CommandText(const std::string &command, const std::string &param) {
  std::string text;
  taskmodel::SetKeyValue(text, "cmd", command);
  taskmodel::SetKeyValue(text, "param", param);
  return text;
}

std::optional<std::string> SendCommand(const std::string &copy, const std::string &command,
                                       const std::string &param) {
  return win::SendLocalText(copy, CommandText(command, param), InstanceRequestMs);
}

std::vector<std::string> FindRunningCopies() {
  std::vector<std::string> copies;
  // Being listed is not enough: a channel that gives no reply, or another text, is left out.
  for (const std::string &name : win::ListLocalChannels(InstanceChannelKind))
    if (SendCommand(name, "who", "") == std::optional<std::string>(InstanceWho))
      copies.push_back(name);
  return copies;
}

bool HandOverToRunningCopy(const TAppParam &request) {
  if (request.IsEmpty() || request.IsPackage())
    return false;
  // The first copy with the task open decides; its refusal is returned and no further copy is
  // tried.
  for (const std::string &copy : FindRunningCopies()) {
    const std::optional<std::string> active = SendCommand(copy, "activetask", "");
    if (active && IsSameTaskFolder(*active, request.TaskPath))
      return SendCommand(copy, "locate", LocationText(request, true)) ==
             std::optional<std::string>(InstanceOk);
  }
  return false;
}

// Prefers the copy that has the task open, then the last idle one found, and starts a new process
// only when there is neither. A refusal by the chosen copy returns false without starting one.
bool ShowTaskInOtherCopy(const std::string &taskFile, const TAppParam &location,
                         const std::string &program) {
  std::string target;
  std::string idle;
  for (const std::string &copy : FindRunningCopies()) {
    // No reply and an empty reply differ: the first skips the copy, the second marks it as idle.
    const std::optional<std::string> active = SendCommand(copy, "activetask", "");
    if (!active)
      continue;
    if (IsSameTaskFolder(*active, taskFile)) {
      target = copy;
      break;
    }
    if (active->empty())
      idle = copy;
  }
  if (target.empty())
    target = idle;
  if (!target.empty()) {
    TAppParam request = location;
    request.TaskPath = taskFile;
    return SendCommand(target, "locate", LocationText(request, true)) ==
           std::optional<std::string>(InstanceOk);
  }
  const QStringList args{NativeQString(fs::ToNative(common::ExtractFilePath(taskFile))),
                         gbk::ToQString(LocationText(location, false))};
  return QProcess::startDetached(NativeQString(fs::ToNative(program)), args);
}

bool ShowOtherTaskData(const std::string &taskFile, const std::string &openTaskFile,
                       int openPeriodKind, const TAppParam &current, const std::string &program) {
  if (rtl::SameText(taskFile, openTaskFile))
    return false;
  TAppParam location = current;
  // The period is converted from the open task's kind to the target task's kind, as the two may
  // differ.
  location.Bbq = taskmodel::ConvertBbqKind(openPeriodKind,
                                           taskmodel::TaskPeriodKindOfFile(taskFile), current.Bbq);
  return ShowTaskInOtherCopy(taskFile, location, program);
}

// --- The sibling program -------------------------------------------------------

std::string SiblingInfoText(const std::string &program,
                            const std::vector<TInstalledTaskRef> &tasks) {
  // Two tasks give "c:\A\,First|c:\B\,Second": a comma between folder and caption, a bar between
  // tasks.
  std::string list;
  for (const TInstalledTaskRef &task : tasks) {
    if (!list.empty())
      list += "|";
    list += common::IncludeTrailingBackslash(task.Folder) + "," + task.Caption;
  }
  std::string text;
  common::SetTextValueSeps(text, "ostrel.exe", program, "");
  common::SetTextValueSeps(text, "ostrel.activetasks", list, "");
  return text;
}

// Both checks come before anything is written, and this copy closes only after the sibling has
// started; a failed start leaves it running.
bool SwitchToSibling(IInstanceHost &host, const std::string &sibling, const std::string &folder,
                     const std::string &program) {
  if (sibling.empty() || !fs::FileExists(sibling))
    return false;
  if (!host.ActiveTaskFile().empty() && !host.MayCloseTask())
    return false;
  const std::string info = common::IncludeTrailingBackslash(folder) + SiblingInfoFileName;
  fs::ForceDirectories(folder);
  fs::DeleteFile(info);
  fs::ReplaceFile(info, SiblingInfoText(program, InstalledTaskList()));
  const std::string native = fs::ToNative(info);
  if (!QProcess::startDetached(NativeQString(fs::ToNative(sibling)), {NativeQString(native)}))
    return false;
  host.CloseSystem();
  return true;
}

// --- Dropped files -------------------------------------------------------------

TDropAction DroppedFilesAction(const std::vector<std::string> &paths) {
  // Only a single dropped path is acted on; none or several give the default action.
  if (paths.size() != 1)
    return {};
  const std::string &path = paths[0];
  // Files and folders have separate extension lists, compared in upper case: a folder "d:\x.wrp"
  // opens "d:\x.wrp\TASK.TSK", while a file of that name gives no action.
  if (fs::FileExists(path)) {
    const std::string ext = UpperExt(path);
    if (ext == ".PAK")
      return {TDropKind::Restore, path};
    if (ext == TaskPackageExt)
      return {TDropKind::LoadPackage, path};
  } else if (fs::DirectoryExists(path)) {
    const std::string ext = UpperExt(common::ExcludeTrailingBackslash(path));
    if (ext == TaskFolderExt)
      return {TDropKind::OpenTask, common::IncludeTrailingBackslash(path) + "TASK.PRJ"};
    if (ext == ".WRP")
      return {TDropKind::OpenTask, common::IncludeTrailingBackslash(path) + "TASK.TSK"};
  }
  return {};
}

// Calls the host directly, without the queue that channel requests go through.
void OpenDroppedFiles(const std::vector<std::string> &paths, IInstanceHost &host) {
  const TDropAction action = DroppedFilesAction(paths);
  switch (action.Kind) {
  case TDropKind::Restore:
    host.RestoreTaskBackup(action.Path);
    break;
  case TDropKind::LoadPackage:
    host.LoadTaskPackage(action.Path);
    break;
  case TDropKind::OpenTask:
    host.OpenTaskFile(action.Path);
    break;
  case TDropKind::None:
    break;
  }
}

} // namespace runtime
