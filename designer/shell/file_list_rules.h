// The rules of the design program's own open and save dialog, apart from
// its window: which types a call offers (a set of bits, the last bit
// deciding what kind of item comes back), which items the folder list
// shows (task folders are items, never entered; ".QRP" files never
// listed; an extension is looked up as a piece of the offered list, so
// ".RP" is listed beside ".RPF"), the order (folders first, then task
// folders and files), the texts of the list's columns, the name of a new
// folder, and what the main button does with the current item.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace designer::shell {

// Bits of the offered types.
enum : std::uint16_t {
  ftTask = 1,
  ftSheetPick = 2,
  ftReport = 4,
  ftExcel = 8,
  ftTable = 16,
  ftExpression = 32,
  ftText = 64,
  ftScript = 128,
  ftGiven = 256
};

// A single type given by the caller (extension with its dot).
struct TShowingFile {
  std::string Ext;
  std::string Description;
  int ImageIndex = 0;
};

struct TDialogSetup {
  std::uint16_t TypeSet = 0;
  std::string TypeText; // the only item of the type box
  std::string ExtList;  // "/.RPF/.DBF", upper case
  int KindCode =
      0; // 0 task folder, 1 report, 2 Excel, 3 sheet etc., 5 table, 6 expression, 10 given
  bool ReportPick = false;
  bool FoldersOnly = false; // tasks are offered: no plain files are listed
};
TDialogSetup BuildDialogSetup(std::uint16_t typeSet, const TShowingFile *given = nullptr);

// The path without its trailing separators is at least 5 characters and
// ends in ".QRP" (letter case ignored). Either separator counts.
bool IsTaskFolderPath(std::string_view path);
// The extension from the last "." of the last name, upper case; empty
// when none.
std::string UpperExtOf(std::string_view path);
// Whether the folder list shows the item.
bool ListsItem(const TDialogSetup &setup, bool isFolder, std::string_view path);
// 0 an ordinary folder (listed first), 1 a task folder or a file.
int ListGroupOf(bool isFolder, std::string_view path);

// "报表任务"'s status name for task folders ("活动任务"), the table's
// description of a known extension, else empty.
std::string FileTypeName(bool isFolder, std::string_view path);
// The size column: bytes / 1000, at least 1, with "KB"; the whole 64-bit
// size counts.
std::string SizeText(std::int64_t bytes);

// "新建文件夹", or with "(n)" the first n from 0 whose name is free.
std::string NewFolderName(const std::function<bool(const std::string &)> &exists);

// A name chosen for a single given type gets its extension unless it ends
// in it already (letter case ignored).
std::string WithGivenExt(const std::string &chosen, const std::string &ext);

// What the main button does.
enum class TChoice { Nothing, OpenFolder, Accept, PickReport };
struct TChoiceResult {
  TChoice Choice = TChoice::Nothing;
  std::string Path; // the folder to open, or the result
};
// item: the current item's path (empty when none); folder: the shown
// folder; typedName: the file-name box. Paths are native ("/"). An
// accepted task folder ends in "/".
TChoiceResult ChooseItem(const TDialogSetup &setup, bool openMode, const std::string &item,
                         bool itemIsFolder, bool itemExists, const std::string &folder,
                         const std::string &typedName);

} // namespace designer::shell
