// The runtime's command line: what the program is asked to open when it
// starts, and the location texts that carry a task, period and unit between
// running copies (runtime/session/instance_protocol.h).
//
// Forms (arguments counted from 1, trailing blanks removed):
//   none                       the splash shows; no task opens
//   <folder>.QRP [location]    a task folder holding TASK.PRJ, at the period,
//                              unit and unit type of the location text
//   <file>.QSK [target]        a task package and the folder it goes to
//   testloadqsk <file> <dir>   unpacks and opens the package once, then ends
// Argument 1 is upper-cased before it is tested and kept; any other first
// argument counts as none, and then argument 2 is ignored too.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace runtime {

inline constexpr const char *PackageTestWord = "testloadqsk";
inline constexpr const char *TaskFolderExt = ".QRP";
inline constexpr const char *TaskPackageExt = ".QSK";

// The request the main window carries out at its first activation, and
// again whenever another copy asks it to show a location.
struct TAppParam {
  std::string TaskPath; // task folder or package file, upper-cased
  std::string Bbq;
  std::string Bbh;
  std::string Btype;
  std::string Reserved; // nothing fills it
  std::string PackageTarget;

  bool IsEmpty() const { return TaskPath.empty(); }
  bool IsPackage() const;
  void Clear() { *this = TAppParam(); }
};

enum class TStartKind { Plain, TaskFolder, TaskPackage, PackageTest };

struct TStartOptions {
  TStartKind Kind = TStartKind::Plain;
  TAppParam Request;
  // The package test's package file and target folder, as given.
  std::string TestPackage;
  std::string TestTarget;

  bool ShowsSplash() const { return Request.IsEmpty(); }
};

// The folder (system path, trailing backslash or not) ends in ".QRP" and
// holds "TASK.PRJ".
bool IsTaskFolderPath(std::string_view path);

// An existing file named "TASK.PRJ" (any case) in a folder ending in
// ".QRP".
bool IsTaskFilePath(std::string_view path);

// The arguments after the program's name, as the command line gave them.
TStartOptions ParseStartOptions(const std::vector<std::string> &args);

// CR LF lines of "key=value" (keys in any case): fn, bbq, bbh, btype. A
// value holding CR LF or "=" travels quoted.
std::string LocationText(const TAppParam &request, bool withFile);
// Fills Bbq, Bbh and Btype (and TaskPath from fn when withFile) from such a
// text; missing keys leave their fields empty.
void ReadLocationText(std::string_view text, TAppParam &request, bool withFile);

// The program caption: system.cfg's "MainCaption", else the product title.
inline constexpr const char *ProductTitle = "Ostrel";
std::string ProgramCaption();
// Start-up's process-wide steps: the file-name constants and the program's
// full path as "ExeName" under the product key of the installation's
// settings (a store that cannot be written is left as it is).
void PrepareProgram();

// Unpacks a task package into a folder: the package exchange's start-up
// fills it (exchange::forms::InstallExchangeCommands).
using TTaskPackageExtractor =
    std::function<void(const std::string &package, const std::string &folder)>;
void SetTaskPackageExtractor(TTaskPackageExtractor extractor);

// The package test: unpacks the package into "<target>\<NAME>.QRP" (the
// package's name with its extension changed) and opens "Task.Prj" there
// once. Raises what unpacking or opening raises; without an extractor,
// that the package exchange is not in this version.
void TestLoadTaskPackage(const std::string &package, const std::string &target);

} // namespace runtime
