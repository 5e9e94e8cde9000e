// The task send package (".QSK"): one task's definition and resources in
// the archive format of common/archive/file_zip.h, behind a header of
// CR LF name=value lines that names the task:
//
//   key          | value
//   id           | "quill mark task." (the package's mark)
//   guid         | the registration's GUID
//   majorVersion | the registration's major version
//   minorVersion | the registration's minor version
//   isinHerited  | "true" for a derived task, else "false"
//   caption      | the task's caption
//   taskdir      | the task folder's last name ("<name>.QRP")
//   parentMV     | empty
//   sourceMV     | empty
//
// The entries are the task-definition entries of taskmodel/task/
// task_package.h, named relative to the task folder.
//
// Unpacking reads the package twice over one open file: the first pass
// checks every name and length and writes nothing; the contents are then
// shown to whoever installs them (their scripts and formulas run in this
// installation), and only after that is confirmed does the second pass
// write, refusing any entry that differs from what was shown. Names stay
// inside the target (the archive reader refuses "..", drives and links
// leading out); device names are refused; entry count and unpacked bytes
// are capped. A failed or stopped unpacking leaves the target as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/class/progress.h"
#include "platform/rtl/streams.h"

namespace taskmodel {
class TTask;
}

namespace exchange::tasks {

inline constexpr const char *TaskSendPackageId = "quill mark task.";
inline constexpr const char *TaskSendPackageExt = ".QSK";
inline constexpr const char *BadTaskPackageHeaderText = "非法任务包！";
inline constexpr const char *NotTaskPackageText = "这不是一个合法的任务包！";
inline constexpr const char *PackingTaskFilesText = "打包任务文件...";
inline constexpr const char *TaskFilesPackedText = "以上文件已打包";
inline constexpr const char *TooManyPackageEntriesText = "任务包中的文件过多，不能解压缩！";
inline constexpr const char *PackageEntryNameText = "任务包中的文件名不合法：";
inline constexpr const char *PackageJournalText = "任务包中带有单位代码修改日志，不能解压缩：";
inline constexpr const char *PackageChangedText = "任务包在解压缩时被改动，已停止解压缩！";
inline constexpr const char *TargetIsLinkText = "任务目录是一个链接，不能解压缩到：";
// The writer's option that also packs analysis reports ("true"/"false").
inline constexpr const char *PublishAnalyserOption = "isPublishAnalyser";

// Caps on what one package may unpack into.
inline constexpr std::int64_t kMaxTaskPackageBytes = 2LL * 1024 * 1024 * 1024;
inline constexpr int kMaxTaskPackageEntries = 20000;

struct TTaskPackageHeader {
  std::string id;
  std::string guid;
  std::string majorVersion;
  std::string minorVersion;
  bool isinHerited = false;
  std::string parentMV;
  std::string sourceMV;
  std::string caption;
  std::string taskdir;
};

std::string WriteTaskSendPackageHeader(const taskmodel::TTask &task);
// Keys by name, any case; a missing key reads as empty.
TTaskPackageHeader ParseTaskSendPackageHeader(std::string_view text);
// Reads the archive's header; raises BadTaskPackageHeaderText when it is
// not a task send package's (a file that is no archive: the archive's own
// message).
TTaskPackageHeader ReadTaskSendPackageHeader(rtl::TStream &stream);
TTaskPackageHeader ReadTaskSendPackageHeaderFile(const std::string &fileName);

// The folder name a package proposes for its task: the last name of its
// taskdir, without characters no file name may hold, never a device name,
// ending in ".QRP" (the task's name, else "TASK", when nothing is left).
std::string ProposedTaskFolderName(const TTaskPackageHeader &header);

// Packs the open task (its reports loaded) into the stream; `options`
// are name=value lines of which only PublishAnalyserOption is read.
// The progress may be null.
void WriteTaskSendPackage(taskmodel::TTask &task, rtl::TStream &stream, lib::IProgress *progress,
                          const std::string &options);
// The same into a file (its folder made when missing); the file is
// replaced only when the package is complete.
void WriteTaskSendPackageFile(taskmodel::TTask &task, const std::string &fileName,
                              lib::IProgress *progress, const std::string &options);

// What a package would install, shown before anything is written.
struct TTaskPackageContents {
  TTaskPackageHeader header;
  std::string sender;               // where the package came from, as the caller knows it
  std::vector<std::string> entries; // names as stored, relative to the target
  std::int64_t bytes = 0;
  // Entries that run in this installation: scripts ("_script\", ".sct"),
  // and those holding formulas (the task file, report definitions).
  std::vector<std::string> scripts;
  std::vector<std::string> formulas;
};

// Answers whether the contents are to be installed.
using TTaskPackageConfirm = std::function<bool(const TTaskPackageContents &)>;

struct TTaskPackageExtractOptions {
  std::string sender;
  // Without one the caller answers for the user having chosen the package
  // (a file named on the command line); every other caller gives one.
  TTaskPackageConfirm confirm;
  std::int64_t maxBytes = kMaxTaskPackageBytes;
  int maxEntries = kMaxTaskPackageEntries;
};

// Unpacks a task send package below the target folder, then marks the
// folder as a system folder. Raises NotTaskPackageText for another
// archive's header; false (nothing written) when the contents were not
// confirmed.
bool ExtractTaskPackage(rtl::TStream &stream, lib::IProgress *progress, const std::string &target,
                        const TTaskPackageExtractOptions &options = {});
bool ExtractTaskPackageFile(const std::string &fileName, lib::IProgress *progress,
                            const std::string &target,
                            const TTaskPackageExtractOptions &options = {});

} // namespace exchange::tasks
