// The server task package (".WSK"): the task in its text definitions
// ("Task.TSK", "_Reports\<report>.WPF"), its "_Resource" tree with the
// code groups' options in their package form, its "_script" tree, and a
// task send package of the same task as "_Resource\QRP.QSK", in the older
// archive layout of common/archive/file_zip.h. Only written here; the
// collection server reads it.
//
// Header (CR LF name=value lines, in this order):
//   id           "{93FED791-D7A5-4BCF-A1E7-B2678028D880}"
//   guid         the registration's GUID
//   majorVersion the task's structure hash
//   minorVersion the registration's minor version
//   name         the task's name
//   caption      the caption in the one-line escape (a blank is "\u20")
//   Date         the packing time, "yyyy-mm-dd hh:nn:ss"
//
// Life cycle: a factory is made for one package; PrepareWorkFolder copies
// what the package carries into a private work folder, WritePackage writes
// the archive and removes the work folder whatever happens. The task's own
// files change only where the code groups' option files get their digest.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/class/progress.h"

namespace taskmodel {
class TTask;
class TTaskReport;
} // namespace taskmodel

namespace exchange::tasks {

inline constexpr const char *ServerTaskPackageId = "{93FED791-D7A5-4BCF-A1E7-B2678028D880}";
inline constexpr const char *ServerTaskPackageExt = ".WSK";
inline constexpr const char *WorkFolderNotMadeText = "无法创建目录:";

// Content flags: what a server package holds.
enum : std::uint8_t {
  tpDataReports = 1,     // reports of kinds 0 and 1
  tpAnalysisReports = 2, // kinds 2 to 6, also inside the nested send package
  tpDefaultBit = 4,      // set by default; changes nothing
  tpOwnUnitFile = 8,     // asked by the export of a server task; carried by no package
};
inline constexpr std::uint8_t kDefaultServerContent = 7;

class TTaskPackageFactory {
public:
  explicit TTaskPackageFactory(taskmodel::TTask &task);
  virtual ~TTaskPackageFactory();
  TTaskPackageFactory(const TTaskPackageFactory &) = delete;
  TTaskPackageFactory &operator=(const TTaskPackageFactory &) = delete;

  std::uint8_t ContentFlags = kDefaultServerContent;
  // Given by the caller, else a new temporary ".tmp" file.
  std::string PackageFileName;
  lib::IProgress *Sink = nullptr;

  void PrepareWorkFolder();
  void WritePackage();
  const std::string &WorkFolder() const { return work_; }

  // Not made at run time, and of a kind the content flags take.
  virtual bool AcceptReport(const taskmodel::TTaskReport &report) const;
  // Writes "Task.TSK" listing the reports into the work folder; its path.
  virtual std::string WriteTaskDefinition(const std::vector<taskmodel::TTaskReport *> &reports);
  virtual std::string MakeHeader();

private:
  taskmodel::TTask &task_;
  std::string work_;
};

// Builds a server package with the flags into the file (a temporary one
// when empty); the written file's name.
std::string BuildTaskPackage(taskmodel::TTask &task, lib::IProgress *sink, std::uint8_t flags,
                             const std::string &fileName);
std::string BuildTaskPackageFile(taskmodel::TTask &task, lib::IProgress *sink,
                                 const std::string &fileName);

} // namespace exchange::tasks
