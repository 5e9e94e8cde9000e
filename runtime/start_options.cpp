/*
 * Turns the command line into a start request: a package test, a task folder or a task package; an
 * argument that fits none of these leaves the default options. It also writes and reads the keyed
 * text that carries a task's location, and tests a package by unpacking it and opening the result.
 * Unpacking goes through a function that SetTaskPackageExtractor must install beforehand.
 */
#include "runtime/session/start_options.h"

#include <utility>

#include "common/files/folder_tree.h"
#include "common/system/settings_files.h"
#include "common/system/program_runs.h"
#include "common/text/name_value_text.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "runtime/session/missing_parts.h"
#include "taskmodel/model/model_constants.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/desktop/desktop_files.h"

namespace runtime {

namespace {

// CR LF between entries, "=" between key and value.
constexpr const char *LocationSeps = "";

// Holds the one extractor shared by the setter and TestLoadTaskPackage. As a function-local static
// it is built on first use, so it can be set during start-up whatever the order of other statics.
TTaskPackageExtractor &PackageExtractor() {
  static TTaskPackageExtractor extractor;
  return extractor;
}

bool EndsWith(std::string_view text, std::string_view tail) {
  // The size test must come first: with a longer tail the unsigned subtraction would wrap and
  // substr would throw.
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

} // namespace

bool TAppParam::IsPackage() const {
  // Only the path is upper-cased; the extension constant is compared as written, so it must be in
  // upper case. The folder extension below follows the same rule.
  return EndsWith(rtl::UpperCase(TaskPath), TaskPackageExt);
}

bool IsTaskFolderPath(std::string_view path) {
  // With the backslash added, a folder passes whether or not the caller wrote one at its end.
  const std::string folder = common::IncludeTrailingBackslash(path);
  return EndsWith(rtl::UpperCase(folder), std::string(TaskFolderExt) + "\\") &&
         fs::FileExists(folder + taskmodel::TaskFileName);
}

bool IsTaskFilePath(std::string_view path) {
  const std::string file(path);
  return rtl::UpperCase(common::ExtractFileName(file)) ==
             rtl::UpperCase(taskmodel::TaskFileName) &&
         EndsWith(rtl::UpperCase(common::ExtractFilePath(file)),
                  std::string(TaskFolderExt) + "\\") &&
         fs::FileExists(file);
}

TStartOptions ParseStartOptions(const std::vector<std::string> &args) {
  TStartOptions options;
  if (args.empty())
    return options;
  const std::string first = rtl::TrimRight(args[0]);
  if (rtl::LowerCase(first) == PackageTestWord) {
    options.Kind = TStartKind::PackageTest;
    if (args.size() > 1)
      options.TestPackage = fs::FromCommandLine(rtl::TrimRight(args[1])).value_or("");
    if (args.size() > 2)
      options.TestTarget = fs::FromCommandLine(rtl::TrimRight(args[2])).value_or("");
    return options;
  }
  const std::optional<std::string> path = fs::FromCommandLine(first);
  if (!path)
    return options;
  const std::string upper = rtl::UpperCase(*path);
  // A folder must exist and hold the task file to be recognised, while a package is recognised by
  // its extension alone.
  if (IsTaskFolderPath(upper)) {
    options.Kind = TStartKind::TaskFolder;
    options.Request.TaskPath = upper;
    // The path is already stored, so withFile is false here; true would replace it with the text's
    // "fn" value.
    if (args.size() > 1)
      ReadLocationText(gbk::FromUtf8(args[1]), options.Request, false);
  } else if (EndsWith(upper, TaskPackageExt)) {
    options.Kind = TStartKind::TaskPackage;
    options.Request.TaskPath = upper;
    if (args.size() > 1)
      options.Request.PackageTarget = fs::FromCommandLine(rtl::TrimRight(args[1])).value_or("");
  }
  return options;
}

std::string LocationText(const TAppParam &request, bool withFile) {
  std::string text;
  if (withFile)
    common::SetTextValueSeps(text, "fn", request.TaskPath, LocationSeps);
  common::SetTextValueSeps(text, "bbq", request.Bbq, LocationSeps);
  common::SetTextValueSeps(text, "bbh", request.Bbh, LocationSeps);
  common::SetTextValueSeps(text, "btype", request.Btype, LocationSeps);
  return text;
}

// Uses the same keys as LocationText, so a key changed in one must change in the other. The three
// location fields are overwritten on each call; TaskPath only with withFile.
void ReadLocationText(std::string_view text, TAppParam &request, bool withFile) {
  const auto read = [text](const char *key) {
    std::string value;
    common::GetTextValueSeps(text, key, value, LocationSeps);
    return value;
  };
  if (withFile)
    request.TaskPath = read("fn");
  request.Bbq = read("bbq");
  request.Bbh = read("bbh");
  request.Btype = read("btype");
}

std::string ProgramCaption() {
  return common::system::GetSystemConfig().ValueOf("MainCaption", ProductTitle);
}

void PrepareProgram() {
  taskmodel::InitFileNameConstants();
  taskmodel::WriteRegString(win::HKEY_LOCAL_MACHINE, taskmodel::ProductRegKey, "ExeName",
                             common::system::ModulePath());
}

void SetTaskPackageExtractor(TTaskPackageExtractor extractor) {
  PackageExtractor() = std::move(extractor);
}

void TestLoadTaskPackage(const std::string &package, const std::string &target) {
  if (!PackageExtractor())
    throw rtl::Exception(MissingPartText(TaskPackageFeature, ExchangePart));
  // Package "C:\In\Abc" plus the package extension, with target "D:\Work", gives "D:\Work\Abc"
  // plus the task folder extension.
  const std::string folder = common::IncludeTrailingBackslash(target) +
                             common::ChangeFileExt(common::ExtractFileName(package), TaskFolderExt);
  PackageExtractor()(package, folder);
  // Declared before the task that points to it, so it is destroyed after the task.
  taskmodel::TReportFileLoader loader;
  taskmodel::TTask task(&loader);
  task.Open(common::IncludeTrailingBackslash(folder) + "Task.Prj", true);
}

} // namespace runtime
