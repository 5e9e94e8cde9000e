/*
 * Leads the external-data import through its pages without a window: note, folder, files,
 * progress. Next checks the folder and fills Files, the caller changes the ticks, and Start
 * imports what is ticked. The folder is held twice: Folder is what the user is editing or
 * browsing, and listed_ is the folder the file names belong to, fixed when the list is made.
 * Results are left in Log, Imported, Failed, Done and Closed for the caller to read after Start.
 */
#include "import/taxcollect/external_data_wizard.h"

#include <algorithm>

#include "common/files/file_paths.h"
#include "common/system/settings_files.h"
#include "common/system/system_info.h"
#include "common/text/string_map.h"
#include "import/taxcollect/tax_collection_import.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/task.h"

namespace import {

namespace {

std::string ExternalFolderWithSlash(const std::string &folder) {
  return folder.ends_with('\\') ? folder : folder + "\\";
}

} // namespace

std::string TExternalDataWizard::KeptFolder() {
  return common::system::GetSystemConfig().ValueOf(CsvDataPathKey);
}

std::vector<std::string> TExternalDataWizard::CheckedFiles(const std::string &folder) {
  // A typed folder names the same one in either form, "/" or "\".
  const std::string trimmed = common::TypedPath(folder);
  if (trimmed.empty())
    throw rtl::Exception("请先选择外部数据包的存放目录!");
  if (!fs::DirectoryExists(trimmed))
    throw rtl::Exception(fs::ShownPath(trimmed) + "不存在!");
  std::vector<std::string> names;
  for (const fs::DirEntry &entry : fs::ListDir(trimmed).value_or(std::vector<fs::DirEntry>{})) {
    const std::string lower = rtl::LowerCase(entry.name);
    if (!entry.isDirectory && (lower.ends_with(".txt") || lower.ends_with(".dbf")))
      names.push_back(entry.name);
  }
  if (names.empty())
    throw rtl::Exception(fs::ShownPath(trimmed) + "下找不到任何可以导入的文件!");
  // Sorting makes the list independent of the order the directory gives. The comparison is by
  // bytes, so "B.txt" comes before "a.txt".
  std::sort(names.begin(), names.end());
  return names;
}

std::string TExternalDataWizard::NoteText() {
  const std::optional<std::string> note =
      fs::ReadFile(common::system::GetProgramDir() + ImportNoteFileName);
  // A missing file and one holding only blanks both give the built-in text; any other content is
  // returned untrimmed.
  return note && !rtl::Trim(*note).empty() ? *note : BuiltInNoteText;
}

std::string TExternalDataWizard::DirPrompt() const {
  return "你想将哪个目录下的数据导入到" + task_.Context().BbqCaption(task_.Context().CurrentBbq) +
         "下?";
}

std::vector<std::string> TExternalDataWizard::SubFolders() const {
  const std::string folder = rtl::Trim(Folder);
  if (folder.empty() || !fs::DirectoryExists(folder))
    return {};
  std::vector<std::string> names;
  for (const fs::DirEntry &entry : fs::ListDir(folder).value_or(std::vector<fs::DirEntry>{}))
    if (entry.isDirectory && entry.name != "." && entry.name != "..")
      names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  // Closing backslashes are dropped before looking for a parent. "C:\data\" becomes "C:\data" and
  // gets a ".." entry, while "C:\" becomes "C:", has no backslash left and gets none.
  std::string parent = folder;
  while (parent.ends_with('\\') && parent.size() > 1)
    parent.pop_back();
  // The entry goes in after the sort so that it stays at the top, whatever the other names are.
  if (parent.find('\\') != std::string::npos && parent.find('\\') + 1 < parent.size())
    names.insert(names.begin(), "..");
  return names;
}

void TExternalDataWizard::EnterFolder(const std::string &name) {
  std::string folder = rtl::Trim(Folder);
  while (folder.ends_with('\\') && folder.size() > 1)
    folder.pop_back();
  if (name != "..") {
    Folder = ExternalFolderWithSlash(folder) + name;
    return;
  }
  const std::size_t slash = folder.find_last_of('\\');
  // The backslash is kept when it is the only one: ".." turns "C:\data" into "C:\", but "C:\a\b"
  // into "C:\a". Without this the first case would give "C:", which Windows reads as the drive's
  // current folder. With no backslash at all, Folder stays as it is.
  if (slash != std::string::npos)
    Folder = folder.substr(0, slash + (folder.find('\\') == slash ? 1 : 0));
}

void TExternalDataWizard::Next() {
  switch (page_) {
  case TExternalPage::Note:
    // Leaving the note page reloads the kept folder, so a folder typed earlier is lost after going
    // back that far. Going back from the file list alone keeps it.
    Folder = KeptFolder();
    page_ = TExternalPage::SltDir;
    return;
  case TExternalPage::SltDir: {
    // This throws before anything is changed, so a refused folder leaves the page, the file list
    // and listed_ as they were.
    const std::vector<std::string> names = CheckedFiles(Folder);
    Folder = common::TypedPath(Folder);
    listed_ = ExternalFolderWithSlash(Folder);
    Files.clear();
    for (const std::string &name : names)
      Files.push_back({name, true});
    page_ = TExternalPage::SltFiles;
    return;
  }
  // The file list is left through Start, not through Next.
  default:
    return;
  }
}

void TExternalDataWizard::Back() {
  if (page_ == TExternalPage::SltDir)
    page_ = TExternalPage::Note;
  else if (page_ == TExternalPage::SltFiles)
    page_ = TExternalPage::SltDir;
}

void TExternalDataWizard::TickAll(bool ticked) {
  for (TExternalFile &file : Files)
    file.Ticked = ticked;
}

void TExternalDataWizard::Start(IImportHost &host, lib::IProgress *progress) {
  if (page_ != TExternalPage::SltFiles || Running)
    return;
  // Moving the page first makes a second call return at the test above, during the run and after
  // it.
  page_ = TExternalPage::Progress;
  common::system::GetSystemConfig().SetValue(CsvDataPathKey, listed_);
  TZgdbImport importer(task_, tables_, host);
  for (const TExternalFile &file : Files)
    if (file.Ticked)
      importer.Files.push_back(listed_ + file.Name);
  importer.Progress = progress;
  Running = true;
  try {
    importer.Run();
  } catch (const rtl::ECancelException &) {
    // Closed marks a cancelled run. Done is set below in this case too, so a caller has to look at
    // both to tell a cancel from a completed import.
    Closed = true;
  } catch (const rtl::Exception &e) {
    Log.push_back(e.Message);
  }
  // Refusals are copied however the run ended, after the error message if there was one, so what
  // was refused before a stop is still reported.
  Log.insert(Log.end(), importer.Refusals.begin(), importer.Refusals.end());
  Running = false;
  Done = true;
  Imported = importer.Imported;
  Failed = importer.Failed;
}

} // namespace import
