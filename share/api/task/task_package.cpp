/*
 * Queues a task's definition into an archive that the caller packs, and recognises task files and
 * folders by how their paths end. One collected list of reports supplies both the names in the
 * packed task file and the report files queued, so the two agree. While the task file is built,
 * two fields of the open task are swapped and then put back, so nothing else may use the task
 * meanwhile.
 */
#include "taskmodel/task_tools/task_package.h"

#include "common/archive/file_zip.h"
#include "common/files/folder_tree.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/ini_file.h"
#include "platform/rtl/streams.h"
#include "taskmodel/model/model_constants.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task_files/task_prj.h"

namespace taskmodel {

namespace task_package_detail {

constexpr const char *kResourceExtensions = ".cod.ini.ico.txt.sys.def.conf.ncd.co$";

// Puts the task's option text and report names back on every way out.
class TPackedHeaderScope {
public:
  // Both fields are copied here, so the scope must be constructed before anything changes them.
  // The task is held by reference and must outlive the scope.
  explicit TPackedHeaderScope(TTask &task)
      : task_(task), optionText_(task.OptionText), names_(task.ReportNames) {}
  ~TPackedHeaderScope() {
    task_.OptionText = optionText_;
    task_.ReportNames = names_;
  }
  TPackedHeaderScope(const TPackedHeaderScope &) = delete;
  TPackedHeaderScope &operator=(const TPackedHeaderScope &) = delete;

private:
  TTask &task_;
  std::string optionText_;
  rtl::TStringList names_;
};

// The task file of the package: the packed reports' names and the option
// text without the login.
std::string PackedTaskFileBytes(TTask &task, const std::vector<TTaskReport *> &reports) {
  TPackedHeaderScope keep(task);
  // The task's own writing brings the option text and the stored option
  // bytes up to date first.
  rtl::TMemoryStream current;
  task.WriteHeader(current);
  TTaskOptions scratch;
  scratch.Apply(task.Options().Build());
  // Each setter seals the login again with the other two parts carried over, so it takes all three
  // calls to blank it. They act on the scratch object, and the task's live options keep their
  // login.
  scratch.SetLoginUser("");
  scratch.SetLoginPassword("");
  scratch.SetPasswordNeeded(false);
  task.OptionText = scratch.Build();
  task.ReportNames.Clear();
  for (TTaskReport *report : reports)
    task.ReportNames.Add(report->Name());
  rtl::TMemoryStream packed;
  // Writes the fields as they now stand. The task's own WriteHeader would bring the option text up
  // to date from the live options again, login included.
  WriteTaskHeader(packed, task);
  return std::string(packed.Memory(), static_cast<std::size_t>(packed.Size()));
}

void AddEmptyFile(common::TFileZip &archive, const std::string &scratch, const std::string &name) {
  // Only the last part of the name is used in the scratch folder: "_Resource\analyse.ini" is
  // written there as "analyse.ini". That part must differ from other scratch files such as
  // task.ini.
  const std::string path = scratch + common::ExtractFileName(name);
  fs::ReplaceFile(path, std::string_view());
  archive.AddFile(path, name);
}

void AddFolderIfAny(common::TFileZip &archive, const std::string &taskFolder,
                    const std::string &name, bool recursive,
                    const std::string &extensions = std::string()) {
  if (fs::DirectoryExists(taskFolder + name))
    archive.AddFolder(taskFolder + name, name, recursive, extensions);
}

// The text ends in the tail (ASCII case ignored). The tails begin with a
// point, which is never the second byte of a character.
bool EndsWithText(std::string_view text, std::string_view tail) {
  // The length test must come first: with a text shorter than the tail the unsigned subtraction
  // would wrap and substr would throw.
  return text.size() >= tail.size() && gbk::SameText(text.substr(text.size() - tail.size()), tail);
}

} // namespace task_package_detail

std::vector<TTaskReport *> CollectPackReports(const TTask &task, bool includeAnalysis) {
  std::vector<TTaskReport *> reports;
  for (const TReportList *list : {&task.DataReports, &task.OtherReports})
    for (int i = 0; i < list->Count(); ++i) {
      TTaskReport *report = list->Report(i);
      if (report == nullptr || report->IsTemporary() || report->IsSubReport())
        continue;
      // The report's own kind decides, not its list: a data report found in OtherReports is kept
      // even without analysis.
      if (includeAnalysis || report->IsDataReport())
        reports.push_back(report);
    }
  return reports;
}

void PackTaskDefinition(TTask &task, common::TFileZip &archive, bool includeAnalysis,
                        const std::string &scratchFolder) {
  using namespace task_package_detail;
  const std::string scratch = common::IncludeTrailingBackslash(scratchFolder);
  const std::string folder = task.Paths().TaskFolder();
  fs::ForceDirectories(scratch);
  const std::vector<TTaskReport *> reports = CollectPackReports(task, includeAnalysis);

  fs::ReplaceFile(scratch + "task.prj", PackedTaskFileBytes(task, reports));
  archive.AddFile(scratch + "task.prj", "task.prj");

  // The registration travels without the units registered here.
  const std::string ini = scratch + "task.ini";
  if (fs::FileExists(task.Paths().TaskIniPath()))
    fs::CopyFile(task.Paths().TaskIniPath(), ini);
  else
    fs::ReplaceFile(ini, std::string_view());
  // Blanks the list in the scratch copy, before that copy is queued. For a task without a task.ini
  // the entry goes into the empty file made above.
  rtl::TIniFile(ini).WriteString(RegistrationSection, "userlist", "");
  archive.AddFile(ini, "task.ini");

  if (fs::DirectoryExists(folder + "_Resource"))
    archive.AddFolder(folder + "_Resource", "_Resource", false, kResourceExtensions);
  AddFolderIfAny(archive, folder, "_script", true);
  AddFolderIfAny(archive, folder, "_Resource\\skins", true);
  AddEmptyFile(archive, scratch, "_Resource\\sdmsDataPath.ini");
  AddFolderIfAny(archive, folder, "_Resource\\note", false);
  AddFolderIfAny(archive, folder, "_Resource\\investigation", false);
  if (includeAnalysis)
    AddFolderIfAny(archive, folder, "_Resource\\_olap", false);
  AddFolderIfAny(archive, folder, "_Chart", false, ".cht");
  AddFolderIfAny(archive, folder, "_Resource\\source", false);
  AddFolderIfAny(archive, folder, "_Resource\\dest", false);
  if (fs::FileExists(folder + "desktop.ini"))
    archive.AddFile(folder + "desktop.ini", "desktop.ini");
  if (fs::DirectoryExists(folder + "_Resource"))
    AddFolderIfAny(archive, folder, "_Resource\\exceldata", false);
  AddEmptyFile(archive, scratch, "_Resource\\analyse.ini");

  fs::ForceDirectories(scratch + "_Reports");
  for (TTaskReport *report : reports) {
    const std::string name = report->Name() + ReportFileExt;
    std::string path = task.Paths().ReportFilePath(report->Name());
    // A report changed since it was read goes as it is now; the task's
    // own file stays as it was.
    if (report->IsChanged() || !fs::FileExists(path)) {
      // The scratch "_Reports" folder was created before the loop for this save. An unchanged
      // report is queued straight from the task's folder.
      path = scratch + "_Reports\\" + name;
      report->SaveToFile(path);
    }
    archive.AddFile(path, "_Reports\\" + name);
  }
}

bool IsTaskFile(const std::string &path) {
  const std::string tail = std::string(".QRP\\") + TaskFileName;
  return task_package_detail::EndsWithText(path, tail) && fs::FileExists(path);
}

bool IsTaskFolder(const std::string &path) {
  // With the backslash added, "D:\T1.QRP" and "D:\T1.QRP\" pass the same ending test. The disk is
  // consulted only after the ending matches.
  const std::string folder = common::IncludeTrailingBackslash(path);
  return task_package_detail::EndsWithText(folder, ".QRP\\") &&
         fs::FileExists(folder + TaskFileName);
}

} // namespace taskmodel
