/*
 * Builds a server package in two stages: the task's resource and script trees are copied into a
 * private work folder, then the definitions and a nested send package are generated there and all
 * of it is archived. BuildTaskPackage sets the factory's public fields and runs PrepareWorkFolder
 * before WritePackage. That order is required, because WritePackage builds its paths from work_
 * and writes to the PackageFileName the first step may fill in. One list of accepted reports
 * drives both Task.TSK and the definition files, so the two agree.
 */
#include "exchange/tasks/task_server_package.h"

#include "common/archive/file_zip.h"
#include "common/files/file_paths.h"
#include "common/files/folder_tree.h"
#include "common/text/name_value_text.h"
#include "common/text/text_escapes.h"
#include "exchange/tasks/task_send_package.h"
#include "platform/fs/files.h"
#include "platform/fs/temp.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "taskmodel/codes/code_group_options.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task_tools/report_text_definition.h"
#include "taskmodel/task_tools/task_text_definition.h"

namespace exchange::tasks {

namespace {

// The text definition of the task listing only the packed reports.
class TTaskSave1 : public taskmodel::TTaskSave {
public:
  // Keeps a reference, not a copy, so the list has to outlive the saver; WriteTaskDefinition saves
  // before its own parameter goes away.
  explicit TTaskSave1(const std::vector<taskmodel::TTaskReport *> &reports) : reports_(reports) {}

protected:
  std::vector<taskmodel::TTaskTextReport> Reports() override {
    std::vector<taskmodel::TTaskTextReport> list;
    for (const taskmodel::TTaskReport *report : reports_)
      list.push_back(ReportEntry(report->Name(), report->Kind()));
    return list;
  }

private:
  const std::vector<taskmodel::TTaskReport *> &reports_;
};

// Removes the work folder on every way out of WritePackage.
class TWorkFolderCleanup {
public:
  explicit TWorkFolderCleanup(const std::string &folder) : folder_(folder) {}
  ~TWorkFolderCleanup() {
    if (!folder_.empty())
      fs::DeleteTree(folder_); // best effort: the package's own error matters
  }
  // A copy would delete the folder a second time, possibly while the first holder still works in
  // it.
  TWorkFolderCleanup(const TWorkFolderCleanup &) = delete;
  TWorkFolderCleanup &operator=(const TWorkFolderCleanup &) = delete;

private:
  std::string folder_;
};

} // namespace

TTaskPackageFactory::TTaskPackageFactory(taskmodel::TTask &task) : task_(task) {}

// Covers a factory dropped before WritePackage has run, for instance when PrepareWorkFolder raises
// halfway.
TTaskPackageFactory::~TTaskPackageFactory() {
  if (!work_.empty())
    fs::DeleteTree(work_);
}

bool TTaskPackageFactory::AcceptReport(const taskmodel::TTaskReport &report) const {
  if (report.IsTemporary() || report.IsSubReport())
    return false;
  const int kind = report.Kind();
  // With flags 1 a report of kind 0 or 1 is taken and one of kind 3 is not, since 1 & 2 is 0.
  // Kinds above 6 are refused whatever the flags say.
  if (kind <= 1)
    return (ContentFlags & tpDataReports) != 0;
  return kind <= 6 && (ContentFlags & tpAnalysisReports) != 0;
}

// Only the caption is escaped; a line break left in it would end its header line early.
std::string TTaskPackageFactory::MakeHeader() {
  std::string text;
  const auto set = [&text](const char *name, const std::string &value) {
    common::SetTextValueSeps(text, name, value, "");
  };
  set("id", ServerTaskPackageId);
  set("guid", task_.RegInfo.Guid);
  set("majorVersion", task_.Reports().StructureHash());
  set("minorVersion", task_.RegInfo.SecondVersion);
  set("name", task_.TaskName);
  set("caption", common::EscapeText(task_.TaskCaption));
  set("Date", rtl::FormatDateTime("yyyy-mm-dd hh:nn:ss", rtl::Now()));
  return text;
}

std::string
TTaskPackageFactory::WriteTaskDefinition(const std::vector<taskmodel::TTaskReport *> &reports) {
  const std::string path = work_ + taskmodel::TaskTextDefinitionFileName;
  TTaskSave1 saver(reports);
  // The text definition never carries the login; the task keeps its own.
  saver.SaveToFile(path, task_);
  return path;
}

void TTaskPackageFactory::PrepareWorkFolder() {
  if (Sink != nullptr)
    Sink->SetMessage("正在打包文件....");
  // A repeated call starts over: the folder of the earlier call goes before work_ names a new one.
  if (!work_.empty())
    fs::DeleteTree(work_);
  // A private folder of our own: a shared, predictable one could be
  // prepared by someone else.
  work_ = common::IncludeTrailingBackslash(fs::MakeTempFolder("wsk"));
  const std::string folder = task_.Paths().TaskFolder();
  const std::string resource = task_.Paths().ResourcePath();
  if (fs::DirectoryExists(resource)) {
    common::CopyFolderTree(resource, work_ + "_Resource", 1);
    // The digests are stamped into the task's own resource folder, not the copy, and before the
    // conversion, which is given that same folder as its source.
    taskmodel::StampCodeGroupHashes(resource);
    taskmodel::ConvertCodeOptionsForPackage(resource, work_ + "_Resource");
  } else {
    // The folder is needed even for a task without resources, because WritePackage later puts
    // QRP.QSK into it.
    fs::ForceDirectories(work_ + "_Resource");
  }
  if (fs::DirectoryExists(folder + "_script"))
    common::CopyFolderTree(folder + "_script", work_ + "_script", 1);
  else
    fs::ForceDirectories(work_ + "_script");
  fs::ForceDirectories(work_ + "_Reports");
  if (!fs::DirectoryExists(work_))
    throw rtl::Exception(WorkFolderNotMadeText + work_);
  if (PackageFileName.empty())
    PackageFileName = fs::MakeTempFile("wsk", ".tmp");
}

void TTaskPackageFactory::WritePackage() {
  // Declared before the archive, so it is destroyed after it: the work folder goes only once the
  // archive object is gone, on success and on an exception alike.
  TWorkFolderCleanup cleanup(work_);
  std::vector<taskmodel::TTaskReport *> reports;
  for (const taskmodel::TReportList *list : {&task_.DataReports, &task_.OtherReports})
    for (int i = 0; i < list->Count(); ++i)
      if (taskmodel::TTaskReport *report = list->Report(i); report && AcceptReport(*report))
        reports.push_back(report);

  common::TFileZipOld archive(PackageFileName);
  archive.SetProgress(Sink);
  archive.SetHeader(MakeHeader());
  // The definition is written first and its path handed straight to the archive, which stores it
  // under a fixed name at the top level.
  archive.AddFile(WriteTaskDefinition(reports), "Task.TSK");

  if (Sink != nullptr)
    Sink->SetRange(0, static_cast<std::int32_t>(reports.size()), 1, 0);
  for (taskmodel::TTaskReport *report : reports) {
    if (Sink != nullptr)
      Sink->SetDetail("正在打包报表:" + report->Name());
    // Only file reports have a text definition to write; another report class stops the package
    // with an error instead of being left out.
    auto *file = dynamic_cast<taskmodel::TFileTaskReport *>(report);
    if (file == nullptr)
      throw rtl::Exception("报表不能打包:" + report->Name());
    // A report that cannot be written stops the package: a package
    // without one of its reports would install a broken task.
    taskmodel::ReportTextToFile(file->Report(), work_ + "_Reports\\" + report->Name() +
                                                    taskmodel::ReportTextDefinitionExt);
    if (Sink != nullptr) {
      Sink->SetDetail("报表:" + report->Name() + "打包完成!");
      lib::StepProgress(Sink);
    }
  }
  // Added after the loop, when the definition of each accepted report is already in the folder.
  archive.AddFolder(work_ + "_Reports", "_Reports", true, "");

  // The nested package follows the same analysis flag as this one, so both carry analysis reports
  // or neither does.
  const std::string options = (ContentFlags & tpAnalysisReports) != 0 ? "isPublishAnalyser=true"
                                                                      : "isPublishAnalyser=false";
  // Must come before _Resource is added below, since the nested package travels inside that
  // folder.
  WriteTaskSendPackageFile(task_, work_ + "_Resource\\QRP.QSK", Sink, options);
  archive.AddFolder(work_ + "_Resource", "_Resource", true, "");
  archive.AddFolder(work_ + "_script", "_script", true, "");
  archive.Pack();
}

std::string BuildTaskPackage(taskmodel::TTask &task, lib::IProgress *sink, std::uint8_t flags,
                             const std::string &fileName) {
  TTaskPackageFactory factory(task);
  factory.ContentFlags = flags;
  factory.Sink = sink;
  factory.PackageFileName = fileName;
  factory.PrepareWorkFolder();
  factory.WritePackage();
  // Read back from the factory because PrepareWorkFolder replaces an empty name with that of a
  // temporary file.
  return factory.PackageFileName;
}

std::string BuildTaskPackageFile(taskmodel::TTask &task, lib::IProgress *sink,
                                 const std::string &fileName) {
  return BuildTaskPackage(task, sink, kDefaultServerContent, fileName);
}

} // namespace exchange::tasks
