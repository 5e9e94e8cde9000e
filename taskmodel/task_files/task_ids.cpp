/*
 * Splits and joins task ids, builds the path of a folder's task file, and reads the period kind of
 * another task through ReadTaskHeader without opening that task.
 */
#include "taskmodel/task_files/task_ids.h"

#include <optional>

#include "common/files/file_paths.h"
#include "common/files/folder_tree.h"
#include "platform/fs/files.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/streams.h"
#include "taskmodel/model/model_constants.h"
#include "taskmodel/task_files/task_prj.h"

namespace taskmodel {

void SplitTaskId(std::string_view id, std::string &guid, std::string &mainVersion,
                 std::string &secondVersion) {
  // A part that starts past the end comes out empty, where substr would throw: a 50 character id
  // gives a GUID of 38, a main version of 12 and an empty second version, as 76 lies beyond 50.
  auto part = [id](std::size_t i) {
    const std::size_t from = i * TaskIdPartLength;
    return from < id.size() ? std::string(id.substr(from, TaskIdPartLength)) : std::string();
  };
  guid = part(0);
  mainVersion = part(1);
  secondVersion = part(2);
}

std::string MakeTaskId(std::string_view guid, std::string_view mainVersion,
                       std::string_view secondVersion) {
  return std::string(guid) + std::string(mainVersion) + std::string(secondVersion);
}

std::string TaskFilePath(std::string_view folder) {
  return common::IncludeTrailingBackslash(folder) + TaskFileName;
}

int TaskPeriodKindOfFile(std::string_view taskFile) {
  // Only the parameters are read: the file names of this program's task
  // stay as they are, and nothing of the other task is opened.
  const std::optional<std::string> bytes = fs::ReadFile(taskFile);
  if (!bytes)
    throw rtl::EFOpenError("找不到任务文件:" + std::string(taskFile) +
                           ",可能任务已被移走或者网络未连通!");
  rtl::TMemoryStream stream;
  stream.Write(bytes->data(), static_cast<std::int64_t>(bytes->size()));
  // Writing left the position behind the last byte; the header is read from the first.
  stream.Seek(0, rtl::soBeginning);
  TTaskHeader header;
  ReadTaskHeader(stream, header, nullptr);
  return header.BbqKind;
}

} // namespace taskmodel
