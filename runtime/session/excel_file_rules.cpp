/*
 * Decides where a workbook is to be written, on disk or as a document of a resource group, and
 * checks the name typed for it. For the disk, DiskTargetOf splits the typed text into folder and
 * name, and DiskExcelPath joins them with the workbook extension. For a group, ResourceExcelPath
 * reuses a listed document or adds an entry. These functions return paths and leave writing the
 * workbook to the caller.
 */
#include "runtime/session/excel_file_rules.h"

#include "common/files/file_paths.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"
#include "platform/xls/xlsx_book.h"

namespace runtime {

namespace {
// Shared by the whole program; until a source is set, ResourceRoot gives nullptr, which callers
// have to expect.
TResourceRootSource resourceRootSource = nullptr;
}

void SetResourceRootSource(TResourceRootSource source) {
  resourceRootSource = source;
}

IResourceGroup *ResourceRoot() {
  return resourceRootSource ? resourceRootSource() : nullptr;
}

// An empty result means the name can be used. Blanks around it are ignored, so a name of blanks
// alone counts as empty.
std::string ExcelNameProblem(std::string_view name) {
  const std::string trimmed = rtl::Trim(name);
  if (trimmed.empty())
    return EmptyExcelNameText;
  if (!common::IsValidFileName(trimmed))
    return "文件名:" + trimmed + "不合法,不能包含/\\:*?\"<>|";
  return {};
}

std::string ResourceRootRefusal() {
  return "不能存储到\"其他文档\"根目录下,请选择一个已存在的组保存!";
}

std::string OverwriteQuestion(std::string_view name) {
  return std::string(name) + "已存在，你确定要覆盖吗?";
}

// An extension already typed is replaced, not added to: "a.xls" becomes "a.xlsx".
std::string DiskExcelPath(std::string_view folder, std::string_view name) {
  return common::IncludeTrailingBackslash(folder) +
         common::ChangeFileExt(rtl::Trim(name), xls::WorkbookExt);
}

// With "C:\work" shown, "a.xlsx" stays in that folder, while "sub\a.xlsx" gives the folder
// "C:\work\sub" and the name "a.xlsx".
TDiskTarget DiskTargetOf(std::string_view shownFolder, std::string_view typed) {
  const std::string trimmed = rtl::Trim(typed);
  // The second byte of a GBK character can equal the backslash, so a plain byte search could find
  // a separator inside a Chinese name.
  if (gbk::Find(trimmed, '\\') == std::string::npos && gbk::Find(trimmed, '/') == std::string::npos)
    return {std::string(shownFolder), trimmed};
  std::string path = common::TypedPath(trimmed);
  if (!common::IsAbsolutePath(path))
    path = common::TypedPath(common::ResolveRelativePath(shownFolder, path));
  std::string folder = common::ExtractFilePath(path);
  // A drive root such as "C:\" is three characters long and keeps its backslash, since "C:" alone
  // means the drive's current folder.
  if (folder.size() > 3)
    folder = common::ExcludeTrailingBackslash(folder);
  return {folder, common::ExtractFileName(path)};
}

int FindExcelDocument(const IResourceGroup &group, std::string_view name) {
  // Workbooks of older versions (.xls) count as well.
  const std::string trimmed = rtl::Trim(name);
  // The extension is the outer loop, so an ".xlsx" document is found before an ".xls" one of the
  // same name, even if listed after it.
  for (const char *ext : {xls::WorkbookExt, ".xls"})
    for (int i = 0; i < group.DocumentCount(); ++i)
      if (gbk::SameText(common::ExtractFileName(group.DocumentFile(i)),
                        common::ChangeFileExt(trimmed, ext)))
        return i;
  return -1;
}

bool IsCurrentExcelDocument(const IResourceGroup &group, int index) {
  return gbk::SameText(common::ExtractFileExt(group.DocumentFile(index)), xls::WorkbookExt);
}

std::string ResourceExcelPath(IResourceGroup &group, std::string_view taskFolder,
                              std::string_view name, bool severalFiles) {
  if (!group.HoldsDocuments())
    return {};
  const std::string folder = common::IncludeTrailingBackslash(taskFolder) + ExcelDocumentsFolder;
  const int found = FindExcelDocument(group, name);
  // An older ".xls" document keeps its file: the workbook written now is
  // ".xlsx", so it gets an entry of its own instead of landing beside the
  // old file unlisted.
  if (found >= 0 && !severalFiles && IsCurrentExcelDocument(group, found))
    return group.DocumentFile(found);
  fs::ForceDirectories(folder);
  // For several files the folder itself is the result, and no entry is added to the group.
  if (severalFiles)
    return folder;
  const std::string trimmed = rtl::Trim(name);
  if (trimmed.empty())
    return {};
  const std::string caption = common::ChangeFileExt(trimmed, xls::WorkbookExt);
  const std::string file = common::IncludeTrailingBackslash(folder) + caption;
  // The entry is listed before the workbook is written, under the path returned here.
  group.AddDocument(caption, file);
  return file;
}

std::vector<TGroupListItem> GroupListItems(IResourceGroup &root, IResourceGroup *current) {
  // The chain from the current group up to its top-level group.
  std::vector<IResourceGroup *> chain;
  // Stops below the root, so a current group that is null or the root itself leaves the chain
  // empty.
  for (IResourceGroup *g = current; g && g != &root; g = g->Parent())
    chain.insert(chain.begin(), g);
  std::vector<TGroupListItem> items{{&root, 0}};
  for (int i = 0; i < root.GroupCount(); ++i) {
    IResourceGroup *top = root.GroupAt(i);
    items.push_back({top, 1});
    // Only the current group's branch is opened. With the chain A, B, C the list holds the root at
    // 0, A at 1, B at 2 and C at 3, then the next top-level group at 1; siblings of B and C are
    // left out.
    if (!chain.empty() && chain.front() == top)
      for (std::size_t depth = 1; depth < chain.size(); ++depth)
        items.push_back({chain[depth], static_cast<int>(depth) + 1});
  }
  return items;
}

} // namespace runtime
