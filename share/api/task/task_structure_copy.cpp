#include "taskmodel/task_tools/task_structure_copy.h"

#include "common/files/folder_tree.h"
#include "platform/fs/files.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/reports/report_cell_arrays.h"
#include "taskmodel/task/task.h"

namespace taskmodel {

namespace {

TCheckFormulaTransfer &CheckFormulaTransfer() {
  static TCheckFormulaTransfer transfer;
  return transfer;
}

// Copies the report files of the source list into the target and lists
// the names the target lacks; with `always` a file the target has is
// replaced, else kept.
void CopyReportFiles(const TTask &source, const TReportList &from, TTask &target, TReportList &to,
                     bool always) {
  for (int i = 0; i < from.Count(); ++i) {
    const std::string &name = from.Name(i);
    // The names come from another task's file: none may reach outside
    // the target's report folder.
    if (!common::IsValidFileName(name) || rtl::SameText(name, AuditNoteReportName))
      continue;
    const std::string file = target.Paths().ReportFilePath(name);
    if (always || !fs::FileExists(file))
      fs::CopyFile(source.Paths().ReportFilePath(name), file);
    if (to.IndexOf(name) < 0 && fs::FileExists(file))
      to.Add(name);
  }
}

} // namespace

void RegisterCheckFormulaTransfer(TCheckFormulaTransfer transfer) {
  CheckFormulaTransfer() = std::move(transfer);
}

void CopyTaskStructure(const std::string &sourceFolder, const std::string &targetFolder, int flags,
                       IReportLoader *loader) {
  const bool checks = (flags & ctsCheckFormulas) != 0 && CheckFormulaTransfer();
  TTask source(loader);
  source.OpenFolder(sourceFolder, checks);
  TTask target(loader);
  target.OpenFolder(targetFolder, checks);
  if (checks)
    CheckFormulaTransfer()(target, source);

  fs::ForceDirectories(target.Paths().TaskFolder() + "_Reports");
  CopyReportFiles(source, source.DataReports, target, target.DataReports, true);
  CopyReportFiles(source, source.OtherReports, target, target.OtherReports,
                  (flags & ctsAllOtherReports) != 0);
  target.UnitCodeCheckText = source.UnitCodeCheckText;
  target.ParentCodeCheckText = source.ParentCodeCheckText;
  target.UnitCodeCheckIsWarning = source.UnitCodeCheckIsWarning;
  MergeCalcItems(source, target);
  target.HeaderChanged = true;
  target.WriteTaskFile();
  if (fs::DirectoryExists(source.Paths().ResourcePath()))
    common::CopyFolderTree(source.Paths().ResourcePath(), target.Paths().ResourcePath(), 1);
}

} // namespace taskmodel
