// The code group editor's rules, without a display: the segment-form
// groups (".COD" with their ".CO$" options) of one folder held as working
// lines, checked against their structure, written, created, restructured,
// deleted, imported and exported; and the rules of its three dialogs (the
// structure, the code file picker and the captions).
//
// Working lines of a group: line 1 the structure line (segment lengths
// joined by TAB), then one line per code (code, TAB, texts joined by TAB),
// code lines sorted by the string-list order, no blank lines and no code
// twice (ASCII case ignored). The scratch group is the current group read
// from its working lines, reloaded after every change. Files change only
// when a group is saved, renamed, deleted or imported; every write replaces
// the file whole.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "taskmodel/codes/code_group.h"

namespace taskmodel {

// Grid columns: 0 the row number, 1 the code, 2..11 the main text and the
// auxiliary texts 1 to 9.
inline constexpr int kCodeGridCodeCol = 1;
inline constexpr int kCodeGridFirstTextCol = 2;
inline constexpr int kCodeGridCols = 12;

inline constexpr const char *CodeEmptyRowText = "代码和文字不能为空！";
inline constexpr const char *CodeEmptyText = "代码不能为空!";
inline constexpr const char *CodeBlankText = "代码中不能包含\" \"(空格)";
inline constexpr const char *CodeTextsEmptyText = "文字串至少有一项不为空!";
inline constexpr const char *CodeFileInvalidText = "不是合法的代码文件！";
inline constexpr const char *StructureFormatText = "数据格式不正确!";
inline constexpr const char *StructureZeroText = "代码段长度不能为空！!";
inline constexpr const char *CodeNotFoundStart = "没找到与 ";

// The code of a working line: the text before its first TAB.
std::string CodeOfCodeLine(std::string_view line);
// The lines of a group file as the editor keeps them (see the top).
std::vector<std::string> TidyCodeGroupLines(std::vector<std::string> lines);
std::vector<std::string> ReadCodeGroupLines(const std::string &path);
// The file exists and its trimmed first line is made of TAB-separated
// integers above 0.
bool IsValidCodeFile(const std::string &path);
// "2-2-2" for the structure line "2\t2\t2".
std::string CodeStructureText(std::string_view structureLine);
std::string CodeStructureLine(const std::vector<int> &lengths);

// --- Structure dialog ---------------------------------------------------------------

// The characters a group name refuses.
bool IsRefusedGroupNameChar(char c);
struct TCodeStructure {
  std::vector<int> Lengths;
  // The messages in the order they are shown; none when the text is good.
  std::vector<std::string> Errors;
};
// "3-2-1": at most ten lengths; reading stops at the first bad piece.
TCodeStructure ParseCodeStructure(std::string_view text);

// --- Caption dialog -----------------------------------------------------------------

// The message for the first empty caption (its label and " 不能为空！")
// and its index; empty when every caption holds text.
std::string CheckCodeCaptions(const std::vector<std::string> &captions, int &index);

// --- Finding a code -------------------------------------------------------------------

// The index of the first code matching the entry: trimmed at the right, an
// entry that still begins with blanks matches a code ending in its trimmed
// text, any other one a code beginning with it; -1 when none.
int FindCodeByEntry(const std::vector<std::string> &codes, std::string_view entry);
// "没找到与 \"<entry>\" 匹配的代码！"
std::string CodeNotFoundText(std::string_view entry);

// The system code library: "sysCode\" below the installation folder (the
// installation's installpath setting, else the program's folder); made
// when missing.
std::string SystemCodeFolder(const std::string &programFolder);

// A failed check: the message and where it points (grid row and column or
// memo line; -1 when nowhere).
struct TCodeEditError {
  std::string Message;
  int Row = -1;
  int Col = -1;
  explicit operator bool() const { return !Message.empty(); }
};

class TCodeGroupEditorRules {
public:
  // Grid cells 1..11 of a row: the code, then the ten texts.
  using TRow = std::vector<std::string>;
  // Yes / No to a question.
  using TAsk = std::function<bool(const std::string &question)>;

  TCodeGroupEditorRules();
  ~TCodeGroupEditorRules();

  // --- Groups ---------------------------------------------------------------------
  // Reads every ".COD" file of the folder; the first group becomes current.
  void OpenFolder(const std::string &folder);
  const std::string &CodeFolder() const { return folder_; }
  int GroupCount() const { return static_cast<int>(groups_.size()); }
  const std::string &GroupName(int index) const;
  // ASCII case ignored; -1 when none.
  int IndexOfGroup(std::string_view name) const;
  const std::string &Current() const { return current_; }
  // Makes the group current and reloads the scratch group.
  void SelectGroup(const std::string &name);
  std::vector<std::string> &Lines();
  const std::vector<std::string> &Lines() const;
  const TCode &Scratch() const { return *scratch_; }
  void ReloadScratch();
  int TotalLength() const { return scratch_->TotalLength(); }
  // "2-2-2"; empty without a group.
  std::string StructureText() const;
  std::string CodePath(const std::string &name) const;

  // --- Grid -----------------------------------------------------------------------
  // One row per code of the scratch group (at least one row).
  std::vector<TRow> GridRows() const;
  static bool IsEmptyRow(const TRow &row);
  // The working line of a row: cells up to the last non-empty one, TAB
  // between.
  static std::string RowLine(const TRow &row);
  // The code check (the code's rules) and the row check (with the texts);
  // Row is the row's index, Col the grid column to go to.
  TCodeEditError CheckCode(const std::vector<TRow> &rows, int index) const;
  TCodeEditError CheckRow(const std::vector<TRow> &rows, int index, bool emptyIsError) const;
  // Leaving an edited row: its line replaces the working line of its old
  // code (added when the row is new); the lines are sorted when the code
  // changed.
  void ApplyRow(const std::string &oldCode, const TRow &row);
  // The whole grid: the first failing row (an empty last row does not
  // count) when checking, else the lines become line 1 and one line per
  // non-empty row, sorted.
  TCodeEditError ApplyGrid(const std::vector<TRow> &rows, bool check);
  // Deleting a row: its working line goes.
  void DeleteCode(const std::string &code);
  // Only the structure line stays.
  void ClearCodes();

  // --- Text -------------------------------------------------------------------------
  // The text rules on memo lines (blank lines left out first); Row is the
  // failing line's index among the lines kept.
  static TCodeEditError CheckText(const std::vector<std::string> &lines);
  // On success the lines become the working lines (code lines sorted).
  TCodeEditError ApplyText(const std::vector<std::string> &lines);

  // --- Files and groups -------------------------------------------------------------
  // Writes the current group's working lines to its ".COD" file.
  void SaveCurrent();
  // The working lines again from the group's file.
  void ReloadFromFile(const std::string &name);
  // A new group with only its structure line, made current; the message
  // name + " 已存在！" when the name is taken, or a name that cannot be a
  // file name is refused.
  std::string AddGroup(const std::string &name, const std::vector<int> &lengths);
  // Renames the current group (moving its files) and gives it the new
  // structure; raises when another group has the name.
  void RestructureCurrent(const std::string &name, const std::vector<int> &lengths);
  // Deletes the group's files and lines; the first group left is current.
  void DeleteGroup(const std::string &name);
  // Imports a code file under its own name; an existing group is replaced
  // only when ask says yes. The imported name, or empty when nothing was
  // imported. Raises for a file that is no code file.
  std::string ImportFile(const std::string &path, const TAsk &ask);
  // Imports a code file of another task; a name whose file exists gets
  // "_1", "_2" ... The new name.
  std::string ImportAsNew(const std::string &path);
  // Writes the working lines to a file.
  void ExportText(const std::string &path) const;
  // Writes the current group into the library folder; an existing file
  // only when ask says yes. True when written.
  bool SaveToLibrary(const std::string &libraryFolder, const TAsk &ask) const;
  // The options file of the current group.
  std::string OptionsPath() const;

private:
  struct Group {
    std::string Name;
    std::vector<std::string> Lines;
  };
  Group *FindGroup(std::string_view name);
  void SortCodeLines();
  void AddGroupLines(const std::string &name, std::vector<std::string> lines);

  std::string folder_;
  std::vector<Group> groups_;
  std::string current_;
  std::unique_ptr<TCode> scratch_;
};

} // namespace taskmodel
