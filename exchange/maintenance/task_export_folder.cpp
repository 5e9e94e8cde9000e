/*
 * Writes the open task out as a second task folder while the source stays open. ExportTaskFolder
 * saves the task file under a temporary caption and login switch, writes a stripped copy of the
 * registration, copies the folder's parts and then saves the loaded reports over the copied ones.
 * The steps that empty the login or add the parent keys come last, because they reopen the
 * exported task file as a separate task and save it again. NextGuid and ExportTargetFolder are
 * plain text helpers that touch no task.
 */
#include "exchange/maintenance/task_export_folder.h"

#include <cctype>
#include <cstdio>

#include "common/files/folder_tree.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/model/model_constants.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace exchange::maintenance {

namespace {

// Puts the source task's login switch and caption back however the export
// ends.
class TExportedTaskRestore {
public:
  // Reads the three values at construction, so the guard has to exist before the first change to
  // the task. It covers nothing else; the registration is protected by working on a copy.
  explicit TExportedTaskRestore(taskmodel::TTask &task)
      : task_(task), loginFlag_(task.Options().LoginFlag()), caption_(task.TaskCaption),
        headerChanged_(task.HeaderChanged) {}
  // The changed flag goes back last, so that whatever the two assignments or the save in between
  // did to it does not stay behind.
  ~TExportedTaskRestore() {
    task_.Options().SetPasswordNeeded(loginFlag_);
    task_.TaskCaption = caption_;
    task_.HeaderChanged = headerChanged_;
  }
  // A copied guard would put the values back a second time, perhaps over later changes.
  TExportedTaskRestore(const TExportedTaskRestore &) = delete;
  TExportedTaskRestore &operator=(const TExportedTaskRestore &) = delete;

private:
  // Held by reference: the task must outlive the guard.
  taskmodel::TTask &task_;
  bool loginFlag_;
  std::string caption_;
  bool headerChanged_;
};

// Gives 0 to 15, or -1 for any other character; 'b' becomes 'B' and gives 11. The cast to unsigned
// char is needed because toupper is undefined for negative values, which bytes of Chinese text can
// be.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// Both folders must end in a backslash, since the part is simply appended. A part the source lacks
// is skipped without an error.
void CopyTaskFolderPart(const std::string &source, const std::string &target,
                        const std::string &part) {
  if (fs::DirectoryExists(source + part))
    common::CopyFolderTree(source + part, target + part, 1);
}

// The login user and password live in the task file; the export writes the
// source's, so a cleared copy has them emptied afterwards.
void ClearExportedLogin(const std::string &exportedTaskFile) {
  taskmodel::TTask exported;
  exported.Open(exportedTaskFile, false);
  exported.SetPasswordNeeded(false);
  exported.SetRegUser("");
  exported.SetRegPassword("");
  exported.SaveToFile(exportedTaskFile);
}

} // namespace

// A text ending in "3F}" comes back ending in "40}", and one ending in "FF" ends in "00": there is
// no carry into the byte before. The brace is stepped over and stays, as the two digits are
// replaced in place.
std::string NextGuid(const std::string &guid) {
  std::size_t end = guid.size();
  if (end > 0 && guid[end - 1] == '}')
    --end;
  if (end < 2)
    return guid;
  const int high = HexDigitValue(guid[end - 2]);
  const int low = HexDigitValue(guid[end - 1]);
  if (high < 0 || low < 0)
    return guid;
  // Two digits and the terminator; the mask keeps the sum within one byte so that it fits. The new
  // digits are upper case whatever the old ones were.
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02X", (high * 16 + low + 1) & 0xFF);
  std::string next = guid;
  next.replace(end - 2, 2, digits);
  return next;
}

// Blank input gives ".QRP", so a caller has to refuse an empty name itself. The length test comes
// first because the subtraction would wrap for a text under four characters.
std::string ExportTargetFolder(const std::string &typed) {
  std::string folder = rtl::Trim(typed);
  if (folder.size() < 4 || !gbk::SameText(folder.substr(folder.size() - 4), ".QRP"))
    folder += ".QRP";
  return folder;
}

// Raises part way leave what was already written in the target; nothing here removes it.
void ExportTaskFolder(taskmodel::TTask &task, bool derived, const std::string &newCaption,
                      const std::string &targetFolder, bool keepKinship, bool clearRegistration) {
  clearRegistration = clearRegistration && !derived;
  const std::string target = common::IncludeTrailingBackslash(targetFolder);
  const std::string source = task.Paths().TaskFolder();
  const std::string exportedFile = target + "TASK.PRJ";
  common::ForceDirectoryPath(target);
  {
    // The block ends the guard right after the save, so the steps below see the source with its
    // own caption and login switch again.
    TExportedTaskRestore restore(task);
    task.Options().SetPasswordNeeded(false);
    if (!gbk::SameText(newCaption, task.TaskCaption))
      task.TaskCaption = newCaption;
    task.SaveToFile(exportedFile);
  }

  // The source keeps on disk the registration it has; the copy loses the
  // own unit, the computers and the versions.
  task.RegInfo.SaveToFiles(task.Paths().TaskIniPath(), task.Paths().MainUserInfoPath());
  taskmodel::TRegisterInfo copy = task.RegInfo;
  copy.IsInherited = derived;
  copy.UserList.Clear();
  copy.ClearOwnUnit();
  // The registration's GUID moves on by one for a derived task, while WriteParentInfo records the
  // source's own: for a source ending in "3F}" the copy ends in "40}" and its parent key in "3F}".
  copy.Guid = derived ? NextGuid(copy.Guid) : std::string();
  copy.SecondVersion.clear();
  copy.MainVersion.clear();
  if (clearRegistration) {
    copy.NSRSBH.clear();
    copy.RegisterType = 0;
    copy.RegUser.clear();
    copy.PassWordNeeded = false;
  }
  copy.SaveToFiles(target + "task.ini", target + "Userinfo.ini");

  if (fs::FileExists(source + "desktop.ini") && !fs::FileExists(target + "desktop.ini"))
    fs::CopyFile(source + "desktop.ini", target + "desktop.ini");
  common::ForceDirectoryPath(target + "_Reports");
  CopyTaskFolderPart(source, target, "_Reports");

  // Each report file is written afresh with its largest cell number.
  for (taskmodel::TReportList *list : {&task.DataReports, &task.OtherReports})
    for (int i = 0; i < list->Count(); ++i) {
      taskmodel::TTaskReport *report = list->Report(i);
      taskmodel::TReport *model =
          report != nullptr ? taskmodel::FileReportOf(task, report->Name()) : nullptr;
      // Without a loaded model, or for a temporary report, nothing is written and whatever the
      // folder copy above brought stays. The copy must therefore run before this loop, or it would
      // put the old files over the fresh ones.
      if (model == nullptr || report->IsTemporary())
        continue;
      model->MaxCellId = model->MaxCellNumber();
      report->SaveToFile(target + "_Reports\\" + report->Name() + taskmodel::ReportFileExt);
    }

  for (const char *part : {"_Reports\\Float", "_Log", "_Resource", "_UserList"})
    CopyTaskFolderPart(source, target, part);
  // Removed from the copy just made, never from the source; either name may be a folder or a file.
  for (const char *dropped : {"_Resource\\source", "_Resource\\dest"})
    if (fs::DirectoryExists(target + dropped) || fs::FileExists(target + dropped))
      common::ShellDeletePath(target + dropped);
  common::SetFileAttributesText(target, "S");
  if (clearRegistration)
    ClearExportedLogin(exportedFile);
  // Counts for both kinds of export. It runs after the login is emptied and reopens the saved
  // file, so it keeps that change.
  if (keepKinship)
    WriteParentInfo(task, exportedFile);
}

void WriteParentInfo(const taskmodel::TTask &source, const std::string &exportedTaskFile) {
  if (exportedTaskFile.empty() || !fs::FileExists(exportedTaskFile))
    return;
  taskmodel::TTask exported;
  exported.Open(exportedTaskFile, false);
  common::TStringMap &props = exported.Options().ExtraProps;
  props.SetValue(ParentGuidKey, source.RegInfo.Guid);
  props.SetValue(ParentMainVersionKey, source.RegInfo.MainVersion);
  props.SetValue(ParentAuditTagPreSetKey, source.Options().AuditTagPreSet);
  props.SetValue(ParentAuditHashKey, source.Options().AuditHash);
  exported.SaveToFile(exportedTaskFile);
}

} // namespace exchange::maintenance
