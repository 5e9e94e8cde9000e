// The rules of the chooser where a sheet or a task saved as an Excel
// workbook goes: a folder on disk or a group of the resource manager. No
// display: the chooser window and its drive picker are excel_file_chooser.h's.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace runtime {

inline constexpr const char *EmptyExcelNameText = "文件名不能为空";
inline constexpr const char *NoDiskFolderText = "无法保存到选定的文件夹中．请选择其他位置．";
inline constexpr const char *ExcelDocumentsFolder = "_Resource\\Excel文档";
inline constexpr int kChooserHistorySize = 21;
// The system.cfg key of the folder the last workbook was saved in.
inline constexpr const char *LastExcelFolderKey = "saveexcel.dir";

// A group of the resource manager's tree, as the package-exchange side
// keeps it (the hook that side fills: SetResourceRootSource).
class IResourceGroup {
public:
  virtual ~IResourceGroup() = default;
  virtual std::string Name() const = 0;
  virtual IResourceGroup *Parent() const = 0;
  virtual int GroupCount() const = 0;
  virtual IResourceGroup *GroupAt(int index) const = 0;
  // Whether the group keeps documents (the root only holds groups).
  virtual bool HoldsDocuments() const = 0;
  virtual int DocumentCount() const = 0;
  virtual std::string DocumentCaption(int index) const = 0;
  virtual std::string DocumentFile(int index) const = 0;
  // Appends a document; its index.
  virtual int AddDocument(const std::string &caption, const std::string &file) = 0;
};

// The resource manager's root group; nullptr while no side provides one.
using TResourceRootSource = IResourceGroup *(*)();
void SetResourceRootSource(TResourceRootSource source);
IResourceGroup *ResourceRoot();

// Visited folders or groups: at most kChooserHistorySize, the oldest
// dropped first; recording the last entry again adds nothing.
template <typename T> class TChooserHistory {
public:
  void Record(const T &entry) {
    if (!entries_.empty() && entries_.back() == entry)
      return;
    entries_.push_back(entry);
    if (entries_.size() > static_cast<std::size_t>(kChooserHistorySize))
      entries_.erase(entries_.begin());
  }
  bool Empty() const { return entries_.empty(); }
  const T &Last() const { return entries_.back(); }
  // Removes and answers the last entry.
  T Back() {
    T last = entries_.back();
    entries_.pop_back();
    return last;
  }
  std::size_t Size() const { return entries_.size(); }

private:
  std::vector<T> entries_;
};

// "文件名:<name>不合法,不能包含/\:*?"<>|" and the other refusals of a name;
// empty when the trimmed name is acceptable.
std::string ExcelNameProblem(std::string_view name);
// "不能存储到"其他文档"根目录下,请选择一个已存在的组保存!"
std::string ResourceRootRefusal();
// "<name>已存在，你确定要覆盖吗?"
std::string OverwriteQuestion(std::string_view name);

// The disk result: the folder, a "\" when missing, and the name with its
// extension changed to xls::WorkbookExt.
std::string DiskExcelPath(std::string_view folder, std::string_view name);

// What the name box holds on the disk tab: a plain name goes into the shown
// folder; a typed path ("/tmp/x/报表", "c:\TMP\x\报表", "sub/报表") names
// its own folder, a relative one below the shown folder.
struct TDiskTarget {
  std::string Folder;
  std::string Name;
};
TDiskTarget DiskTargetOf(std::string_view shownFolder, std::string_view typed);
// The document of the group whose file name is the name with xls::WorkbookExt
// or ".xls" (any case); -1 when none.
int FindExcelDocument(const IResourceGroup &group, std::string_view name);
// Whether the group's document at index is of the current format
// (xls::WorkbookExt), so that a save may write over it.
bool IsCurrentExcelDocument(const IResourceGroup &group, int index);
// The resource result: the group's current-format document of that name is
// reused (an older ".xls" one keeps its file); else,
// with a name, a new document "<name>.xlsx" in the task folder's
// ExcelDocumentsFolder (made when missing). One file: the document's path;
// several files: that folder.
std::string ResourceExcelPath(IResourceGroup &group, std::string_view taskFolder,
                              std::string_view name, bool severalFiles);

// One line of the group list: the group and its leading blanks.
struct TGroupListItem {
  IResourceGroup *Group = nullptr;
  int Depth = 0;
};
// The root (no blanks), each top-level group with one blank, and under the
// top-level group that holds the current group the chain down to it.
std::vector<TGroupListItem> GroupListItems(IResourceGroup &root, IResourceGroup *current);

} // namespace runtime
