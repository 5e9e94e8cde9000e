// The protocol between running copies of the runtime, and what the main
// window does with dropped files.
//
// Every copy listens on its channel "ostrel.<pid>" (platform/win
// local_channel.h: a socket in a folder only the user can enter, peers of
// another user refused). A request is one text, the answer one text:
//   close                         the main window closes (its usual checks)
//   cmd=who;param=                "ostrel"
//   cmd=activetask;param=         the open task's file, empty when none
//   cmd=locate;param=<location>   "OK" when taken, else empty (below)
//   cmd=result;param=<answer>     kept as the last reply; no answer
//   act=opentask;taskid=<id>      opens the installed task of that id
//   act=closesys                  the main window closes
// Anything else gets an empty answer and does nothing.
//
// A request only ever reaches the window after its answer has gone: what it
// asks (closing, opening, a question to the user) runs from the event loop,
// so an asking copy never waits on this copy's dialogs. Every request the
// runtime sends waits at most a bounded time, and a copy that does not
// answer in time is treated as no copy.
//
// Only tasks the installation knows are opened on a peer's word: `locate`
// and `opentask` take registered task folders (IsRegisteredTaskFolder); a
// `locate` naming a task package asks the user before it loads; any other
// path is refused.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "runtime/session/start_options.h"

namespace win {
class TLocalChannel;
}

namespace runtime {

inline constexpr const char *InstanceChannelKind = "ostrel";
inline constexpr const char *InstanceWho = "ostrel";
inline constexpr const char *InstanceOk = "OK";
// Bound of every request to another copy.
inline constexpr int InstanceRequestMs = 3000;

inline constexpr const char *LoadPackageQuestion = "另一个程序请求载入任务包:";
inline constexpr const char *LoadPackageQuestionTail = "，是否载入？";

// What a running copy's main window does for the protocol and for dropped
// files. Each call comes from the event loop, never inside a request.
class IInstanceHost {
public:
  virtual ~IInstanceHost() = default;
  // The open task's file (system path); empty when none.
  virtual std::string ActiveTaskFile() const = 0;
  // The word "close": closes with the window's usual checks.
  virtual void Close() = 0;
  // `act` "closesys": the sibling program takes over.
  virtual void CloseSystem() = 0;
  // The request becomes the pending one and is carried out (the task
  // opened when it is not the open one, then the period and unit shown);
  // the window comes to the front.
  virtual void Locate(const TAppParam &request) = 0;
  // Opens a task file (TASK.PRJ or TASK.TSK).
  virtual void OpenTaskFile(const std::string &taskFile) = 0;
  // Runs the load-task wizard on a task package.
  virtual void LoadTaskPackage(const std::string &package) = 0;
  // Restores a task backup (".PAK").
  virtual void RestoreTaskBackup(const std::string &backup) = 0;
  // Yes/no question to the user; true for yes.
  virtual bool Confirm(const std::string &question) = 0;
  // The close checks of the open task (posting, saving a changed
  // definition); false when they refuse.
  virtual bool MayCloseTask() = 0;
};

// --- Installed tasks ---------------------------------------------------------

// Both paths (task folders or task files) name the same task folder, ASCII
// case ignored; false when either is empty.
bool IsSameTaskFolder(const std::string &a, const std::string &b);

// The installed tasks, as the reporting-units side keeps them; it sets
// them at start-up when it is built. Until then only the task a copy has
// open counts as registered, and no task id finds a task.
struct TInstalledTaskRef {
  std::string Folder; // with a trailing backslash
  std::string Caption;
};
class IInstalledTasks {
public:
  virtual std::vector<TInstalledTaskRef> Tasks() const = 0;
  virtual ~IInstalledTasks() = default;
  // The folder (trailing backslash or not, ASCII case ignored) is an
  // installed task's.
  virtual bool IsRegisteredTaskFolder(const std::string &folder) const = 0;
  // The task file of the installed task with that GUID and major version;
  // empty when none.
  virtual std::string TaskFileOf(const std::string &guid,
                                 const std::string &majorVersion) const = 0;
};
void SetInstalledTasks(const IInstalledTasks *tasks);
// Every installed task; none until the registry is there.
std::vector<TInstalledTaskRef> InstalledTaskList();
// The folder is an installed task's, or the one the host has open.
bool IsRegisteredTaskFolder(const std::string &folder, const IInstanceHost &host);
// The task file of the installed task whose GUID and major version are
// those of the 114-character task id; empty when none.
std::string RegisteredTaskFileOfId(const std::string &taskId);

// --- Receiving ---------------------------------------------------------------

class TInstanceServer {
public:
  // Listens on this process's channel. Raises rtl::Exception when the
  // channel cannot be made.
  explicit TInstanceServer(IInstanceHost &host);
  ~TInstanceServer();
  TInstanceServer(const TInstanceServer &) = delete;
  TInstanceServer &operator=(const TInstanceServer &) = delete;

  // The answer to one request; what it asks of the host is queued.
  std::string Answer(const std::string &request);
  const std::string &LastReply() const { return lastReply_; }
  const std::string &ChannelName() const;

private:
  void Later(std::function<void()> work);
  std::string AnswerLocate(const std::string &location);

  IInstanceHost &host_;
  std::string lastReply_;
  QObject queue_;
  std::unique_ptr<win::TLocalChannel> channel_;
};

// --- Sending -------------------------------------------------------------------

// `cmd` = command and `param` = parameter, as one request text.
std::string CommandText(const std::string &command, const std::string &param);
// Sends a command to a copy's channel; nullopt when it does not answer in
// time.
std::optional<std::string> SendCommand(const std::string &copy, const std::string &command,
                                       const std::string &param);
// The channels of the other running copies that answer `who` with
// "ostrel" in time, in name order.
std::vector<std::string> FindRunningCopies();

// A copy started on a task folder that another copy already has open
// hands the location over to it: true when that copy took it (this one
// then ends).
bool HandOverToRunningCopy(const TAppParam &request);

// Shows a task's location in another copy: the copy that has the task
// open, else one without a task, gets `locate`; with neither, a new copy
// starts on the task folder and the location. False when nothing took it.
bool ShowTaskInOtherCopy(const std::string &taskFile, const TAppParam &location,
                         const std::string &program);

// The other-tasks menu: the unit and period shown in another task, in the
// copy that has it open (else a copy without a task, else a new copy). The
// period is converted from the open task's period kind to the other
// task's. Nothing for the open task itself.
bool ShowOtherTaskData(const std::string &taskFile, const std::string &openTaskFile,
                       int openPeriodKind, const TAppParam &current, const std::string &program);

// --- The sibling program -------------------------------------------------------

inline constexpr const char *SiblingInfoFileName = "verrow.info";
// "ostrel.exe" and "ostrel.activetasks" as CR LF lines of key=value.
std::string SiblingInfoText(const std::string &program,
                            const std::vector<TInstalledTaskRef> &tasks);
// The switch to the sibling program (system.cfg's "VerrowEXE"): when the
// program exists and the open task may close, writes the information file
// into the folder, starts the program on it and closes the main window.
// False when nothing happened.
bool SwitchToSibling(IInstanceHost &host, const std::string &sibling, const std::string &folder,
                     const std::string &program);

// --- Dropped files -------------------------------------------------------------

enum class TDropKind { None, Restore, LoadPackage, OpenTask };
struct TDropAction {
  TDropKind Kind = TDropKind::None;
  std::string Path; // the backup, the package or the task file
};
// What the main window does with the dropped paths (system paths): one
// existing ".PAK" or ".QSK" file, or one ".QRP" / ".WRP" folder (its
// TASK.PRJ / TASK.TSK); anything else, or more than one path, is nothing.
TDropAction DroppedFilesAction(const std::vector<std::string> &paths);
void OpenDroppedFiles(const std::vector<std::string> &paths, IInstanceHost &host);

} // namespace runtime
