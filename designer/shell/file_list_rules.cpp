/*
 * Holds the decisions of a file dialog apart from its window: which items are listed, how they are
 * named and what confirming does. BuildDialogSetup turns a set of type bits into a TDialogSetup,
 * which ListsItem and ChooseItem then consult. The disk is not touched here; whether something
 * exists or is a folder comes from the caller.
 */
#include "designer/shell/file_list_rules.h"

#include "designer/common/design_folders.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"

namespace designer::shell {

namespace {

// Each text ends in a comma and each extension starts with a slash, so the rows can be joined as
// they are.
struct TTypeRow {
  std::uint16_t bit;
  const char *text;
  const char *ext;
  int kind;
  int pick; // 1 on, 0 off
};
// In the order the bits are examined: the last offered decides the kind.
constexpr TTypeRow TypeRows[] = {{ftReport, "报表文件(*.RPF),", "/.RPF", 1, 0},
                                 {ftTable, "数据库文件(*.DBF),", "/.DBF", 5, 0},
                                 {ftExpression, "表达式文件(*.EXP),", "/.EXP", 6, 0},
                                 {ftExcel, "Excel文件(*.XLS;*.XLSX),", "/.XLS/.XLSX", 2, 0},
                                 {ftTask, "报表任务(*.QRP),", "/.QRP", 0, 0},
                                 {ftSheetPick, "表样文件(*.RPF),", "/.RPF", 3, 1},
                                 {ftText, "文本文件(*.TXT),", "/.TXT", 3, 0},
                                 {ftScript, "脚本文件(*.DMP),", "/.DMP", 3, 0}};

struct TKnownType {
  const char *ext;
  const char *name;
};
constexpr TKnownType KnownTypes[] = {{".RPF", "表样文件"},     {".XLS", "Excel文件"},
                                     {".DBF", "数据库文件"},   {".EXP", "表达式文件"},
                                     {".TSK", "下发任务文件"}, {".CPK", "上报数据文件"},
                                     {".PJT", "备份文件"}};

std::string_view WithoutTrailingSeparators(std::string_view path) {
  while (!path.empty() && (path.back() == '/' || path.back() == '\\'))
    path.remove_suffix(1);
  return path;
}

} // namespace

TDialogSetup BuildDialogSetup(std::uint16_t typeSet, const TShowingFile *given) {
  TDialogSetup setup;
  setup.TypeSet = typeSet;
  // ftReport with ftExcel gives the extensions "/.RPF/.XLS/.XLSX" and kind 2. ReportPick follows
  // the last row too, so ftText after ftSheetPick turns it off again.
  for (const TTypeRow &row : TypeRows)
    if (typeSet & row.bit) {
      setup.TypeText += row.text;
      setup.ExtList += row.ext;
      setup.KindCode = row.kind;
      setup.ReportPick = row.pick != 0;
    }
  // Comes after the table, so a given file overrides the kind but leaves ReportPick as it was.
  if ((typeSet & ftGiven) && given) {
    setup.TypeText += given->Description + ",";
    setup.ExtList += "/" + gbk::UpperCase(given->Ext);
    setup.KindCode = 10;
  }
  if (!setup.TypeText.empty() && setup.TypeText.back() == ',')
    setup.TypeText.pop_back();
  setup.FoldersOnly = (typeSet & ftTask) != 0;
  return setup;
}

bool IsTaskFolderPath(std::string_view path) {
  path = WithoutTrailingSeparators(path);
  // Five characters ask for at least one before the four of the ending.
  return path.size() >= 5 &&
         gbk::UpperCase(path.substr(path.size() - 4)) == designer::common::TaskFolderExt;
}

std::string UpperExtOf(std::string_view path) {
  path = WithoutTrailingSeparators(path);
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t dot = path.find_last_of('.');
  // A dot before the last separator belongs to a folder: "/a.b/c" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return std::string();
  return gbk::UpperCase(path.substr(dot));
}

bool ListsItem(const TDialogSetup &setup, bool isFolder, std::string_view path) {
  const std::string ext = UpperExtOf(path);
  if (!isFolder) {
    if (setup.FoldersOnly || ext.empty() || ext == designer::common::TaskFolderExt)
      return false;
    return setup.ExtList.find(ext) != std::string::npos;
  }
  // Ordinary folders are listed under every setup, so the user can walk through them. A task
  // folder shows only when tasks, sheets to pick or .DBF files are wanted.
  if (ext == designer::common::TaskFolderExt && !(setup.TypeSet & (ftTask | ftSheetPick)) &&
      setup.ExtList.find(".DBF") == std::string::npos)
    return false;
  return true;
}

int ListGroupOf(bool isFolder, std::string_view path) {
  return isFolder && !IsTaskFolderPath(path) ? 0 : 1;
}

std::string FileTypeName(bool isFolder, std::string_view path) {
  if (isFolder)
    return IsTaskFolderPath(path) ? "活动任务" : std::string();
  const std::string ext = UpperExtOf(path);
  for (const TKnownType &type : KnownTypes)
    if (ext == type.ext)
      return type.name;
  return std::string();
}

std::string SizeText(std::int64_t bytes) {
  // Whole thousands, rounded down but at least 1: 2999 bytes give "2KB" and 0 bytes give "1KB".
  const std::int64_t kb = bytes / 1000;
  return std::to_string(kb < 1 ? 1 : kb) + "KB";
}

std::string NewFolderName(const std::function<bool(const std::string &)> &exists) {
  std::string name = "新建文件夹";
  // The first retry carries (0), the next (1). Nothing else ends the loop, so `exists` must return
  // false at some point.
  for (int n = 0; exists(name); ++n)
    name = "新建文件夹(" + std::to_string(n) + ")";
  return name;
}

std::string WithGivenExt(const std::string &chosen, const std::string &ext) {
  // Case is ignored, so "a.rpf" stays as it is for ".RPF", while "a.txt" becomes "a.txt.RPF".
  // `ext` must bring its own dot.
  if (chosen.empty() || UpperExtOf(chosen) == gbk::UpperCase(ext))
    return chosen;
  return chosen + ext;
}

TChoiceResult ChooseItem(const TDialogSetup &setup, bool openMode, const std::string &item,
                         bool itemIsFolder, bool itemExists, const std::string &folder,
                         const std::string &typedName) {
  const bool isTask = !item.empty() && IsTaskFolderPath(item);
  const std::string typed = rtl::Trim(typedName);
  if (!item.empty() && itemIsFolder) {
    // When opening, a task folder falls through to the rules below instead of being entered. When
    // saving, any folder is entered as long as no name is typed.
    if (openMode && !isTask)
      return {TChoice::OpenFolder, item};
    if (!openMode && typed.empty())
      return {TChoice::OpenFolder, item};
  }
  if (openMode) {
    const std::string taskFolder = std::string(WithoutTrailingSeparators(item)) + "/";
    // Kind 0 takes the task folder itself as the answer; with ReportPick the folder leads on to
    // choosing a report inside it.
    if (itemIsFolder && isTask && setup.KindCode == 0)
      return {TChoice::Accept, taskFolder};
    if (isTask && setup.ReportPick &&
        (setup.KindCode == 3 || setup.ExtList.find(".DBF") != std::string::npos))
      return {TChoice::PickReport, taskFolder};
    if (!item.empty() && setup.KindCode != 0 && !itemIsFolder && itemExists)
      return {TChoice::Accept, item};
    return {};
  }
  // Trimming only tells whether a name was typed; the path is built from the name as entered. The
  // folder loses its trailing separators first, so "/d/" and "a.rpf" give "/d/a.rpf", and "/"
  // gives "/a.rpf".
  if (!typed.empty() && !folder.empty()) {
    // A typed absolute path stands for itself.
    if (typedName.front() == '/')
      return {TChoice::Accept, typedName};
    return {TChoice::Accept, std::string(WithoutTrailingSeparators(folder)) + "/" + typedName};
  }
  // Reached with a folder selected only if a name was typed while `folder` is empty.
  if (!item.empty() && itemIsFolder)
    return {TChoice::OpenFolder, item};
  return {};
}

} // namespace designer::shell
