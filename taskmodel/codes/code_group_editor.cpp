/*
 * Keeps code groups in memory as lists of lines: the first line holds the segment lengths parted
 * by tabs, and each later line a code, a tab and its texts. OpenFolder fills groups_ from a
 * folder, current_ names the selected group, and the editing methods reach that group's lines
 * through Lines(). After a change of the lines, ReloadScratch has to run, because GridRows reads
 * the parsed copy in scratch_ and not the lines. Edits from the grid or the text stay in memory
 * until SaveCurrent writes them, while deleting, renaming and ImportAsNew touch the files at once.
 */
#include "taskmodel/codes/code_group_editor.h"

#include <algorithm>
#include <cstring>

#include "common/files/file_paths.h"
#include "common/text/text_routines.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "platform/win/registry.h"
#include "taskmodel/codes/code_group_options.h"
#include "taskmodel/model/model_constants.h"

namespace taskmodel {

namespace {

// Text cells in a grid row; the code stands before them, so a full row has 11 cells.
constexpr int kCodeTextCols = 10;
constexpr const char *kRefusedNameChars = "~`!@#$%^&*()_-+={}[]\"':;<,>.?/|\\";

std::string CodeGroupLinesText(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines)
    text += line + "\r\n";
  return text;
}

void WriteCodeGroupLines(const std::string &path, const std::vector<std::string> &lines) {
  TCodeLinesFile file;
  file.SetText(CodeGroupLinesText(lines));
  file.SaveToFile(path);
}

bool IsBlankLine(std::string_view line) {
  return rtl::Trim(line).empty();
}

// A whole number above 0 (digits only, after trimming).
bool ParsePositive(std::string_view text, int &value) {
  // Callers still test the value for zero themselves, so keep those tests when changing this.
  return rtl::TryDigitsToInt(rtl::Trim(text), value, 9);
}

// Tells a structure line from a code line: each tab-parted piece must be a whole number of at
// least 1. "2\t2\t3" passes, "2\t0" and "01\tname" do not.
bool IsStructureLine(std::string_view line) {
  const std::string trimmed = rtl::Trim(line);
  if (trimmed.empty())
    return false;
  for (const std::string &piece : common::SplitToArray(trimmed, "\t")) {
    int value = 0;
    if (!ParsePositive(piece, value) || value < 1)
      return false;
  }
  return true;
}

// The length shown is the one the structure asks for, not the length of the faulty code.
std::string CodeLengthText(int number, int length) {
  return "第" + std::to_string(number) + "个代码不符合结构(长度为：" + std::to_string(length) +
         "位)！";
}

// Also true for a list with no texts at all, so a code without any text cell counts as having
// empty texts.
bool AllEmpty(const std::vector<std::string> &texts) {
  return std::all_of(texts.begin(), texts.end(), [](const std::string &t) { return t.empty(); });
}

} // namespace

// The added tab makes sure there is a separator to find, so a line that is only "0101" gives
// "0101" as its code.
std::string CodeOfCodeLine(std::string_view line) {
  return common::TextBeforeFirst(std::string(line) + "\t", "\t");
}

// Sets the structure line aside, sorts the rest and drops blank lines and repeated codes. Case is
// ignored when codes are compared, so of "A1\tx" and "a1\ty" only the one that sorts first stays.
std::vector<std::string> TidyCodeGroupLines(std::vector<std::string> lines) {
  if (lines.empty())
    return lines;
  rtl::TStringList codes;
  for (std::size_t i = 1; i < lines.size(); ++i)
    codes.Add(lines[i]);
  codes.Sort();
  std::vector<std::string> result{lines.front()};
  std::vector<std::string> seen;
  for (int i = 0; i < codes.Count(); ++i) {
    if (IsBlankLine(codes[i]))
      continue;
    const std::string code = CodeOfCodeLine(codes[i]);
    if (std::any_of(seen.begin(), seen.end(),
                    [&](const std::string &s) { return rtl::SameText(s, code); }))
      continue;
    seen.push_back(code);
    result.push_back(codes[i]);
  }
  // The structure line was taken over unchecked, so a file with nothing but one blank line ends up
  // as an empty list here.
  if (IsBlankLine(result.front()))
    result.erase(result.begin());
  return result;
}

// A missing file gives an empty list, because TCodeLinesFile clears its lines and loads only what
// exists.
std::vector<std::string> ReadCodeGroupLines(const std::string &path) {
  TCodeLinesFile file;
  file.LoadFromFile(path);
  const rtl::TStringList &lines = file.Lines();
  return TidyCodeGroupLines(std::vector<std::string>(lines.begin(), lines.end()));
}

// Looks at the first line only; the code lines below it are not checked against the structure.
bool IsValidCodeFile(const std::string &path) {
  if (!fs::FileExists(path))
    return false;
  TCodeLinesFile file;
  file.LoadFromFile(path);
  return file.Lines().Count() > 0 && IsStructureLine(file.Lines()[0]);
}

// Turns "2\t2\t3" into "2-2-3-" and then cuts the dashes at the end, leaving "2-2-3".
std::string CodeStructureText(std::string_view structureLine) {
  std::string text;
  for (const std::string &piece : common::SplitToArray(structureLine, "\t"))
    text += piece + "-";
  while (!text.empty() && text.back() == '-')
    text.pop_back();
  return text;
}

// Counterpart of CodeStructureText for the stored form: {2, 2, 3} becomes "2\t2\t3", and no
// lengths give an empty line.
std::string CodeStructureLine(const std::vector<int> &lengths) {
  std::string line;
  for (std::size_t i = 0; i < lengths.size(); ++i)
    line += (i ? "\t" : "") + std::to_string(lengths[i]);
  return line;
}

// The zero test is needed because strchr also finds the string's closing zero, which would make a
// null character count as refused.
bool IsRefusedGroupNameChar(char c) {
  return c != 0 && std::strchr(kRefusedNameChars, c) != nullptr;
}

// Cuts one piece per round up to the next dash; the dash added at the end lets the last piece be
// cut like the others. "2-2-3" gives the lengths 2, 2 and 3. The first bad piece clears the
// lengths and ends the parsing, so a caller never gets lengths together with errors. At most
// kMaxCodeSegments pieces are read.
TCodeStructure ParseCodeStructure(std::string_view text) {
  TCodeStructure result;
  std::string rest = rtl::Trim(text) + "-";
  for (int n = 0; n < kMaxCodeSegments && !rest.empty(); ++n) {
    const std::size_t dash = rest.find('-');
    const std::string piece = rest.substr(0, dash);
    rest.erase(0, dash + 1);
    int value = 0;
    const bool number = ParsePositive(piece, value);
    if (!number)
      result.Errors.push_back(StructureFormatText);
    // An unreadable first piece reports both messages. Empty input ends up here too, since it
    // becomes "-" and its first piece is empty.
    if (!number && n == 0)
      result.Errors.push_back(StructureZeroText);
    if (number && value == 0)
      result.Errors.push_back(StructureZeroText);
    if (!result.Errors.empty()) {
      result.Lengths.clear();
      return result;
    }
    result.Lengths.push_back(value);
  }
  return result;
}

// Stops at the first blank caption and puts its position in index, or -1 when all are filled. The
// message names the default label for that position, not the blank text itself.
std::string CheckCodeCaptions(const std::vector<std::string> &captions, int &index) {
  const std::vector<std::string> labels = DefaultCodeCaptions();
  for (std::size_t i = 0; i < captions.size(); ++i)
    if (rtl::Trim(captions[i]).empty()) {
      index = static_cast<int>(i);
      return (i < labels.size() ? labels[i] : std::string()) + " 不能为空！";
    }
  index = -1;
  return std::string();
}

// A leading space in the entry switches from matching the start of a code to matching its end:
// "03" finds "0301", while " 01" finds "0301" by its last two characters. The first match in list
// order wins. An entry of blanks only leaves an empty key, which matches the first code.
int FindCodeByEntry(const std::vector<std::string> &codes, std::string_view entry) {
  const std::string right = rtl::TrimRight(entry);
  const bool atEnd = !right.empty() && right.front() == ' ';
  const std::string key = rtl::Trim(right);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const std::string &code = codes[i];
    // The size test must come first: for a code shorter than the key the subtraction would wrap
    // round and compare would throw.
    const bool match = atEnd ? code.size() >= key.size() &&
                                   code.compare(code.size() - key.size(), key.size(), key) == 0
                             : code.compare(0, key.size(), key) == 0;
    if (match)
      return static_cast<int>(i);
  }
  return -1;
}

std::string CodeNotFoundText(std::string_view entry) {
  return std::string(CodeNotFoundStart) + "\"" + std::string(entry) + "\" 匹配的代码！";
}

// The registry path counts only if it names an existing folder; otherwise programFolder is used.
// The sysCode folder is created when needed, and the result ends in a backslash so file names can
// be appended directly.
std::string SystemCodeFolder(const std::string &programFolder) {
  std::string root;
  win::TRegistry reg(win::HKEY_LOCAL_MACHINE);
  if (reg.OpenKey(ProductRegKey, false))
    root = reg.ReadString("installpath");
  if (root.empty() || !fs::DirectoryExists(root))
    root = programFolder;
  const std::string folder = common::IncludeTrailingBackslash(root) + "sysCode\\";
  fs::ForceDirectories(folder);
  return folder;
}

// --- The editor's groups --------------------------------------------------------------

TCodeGroupEditorRules::TCodeGroupEditorRules() : scratch_(std::make_unique<TCode>()) {}

TCodeGroupEditorRules::~TCodeGroupEditorRules() = default;

// Replaces all groups held so far, including edits not yet saved. The folder is stored with its
// closing backslash because CodePath and OptionsPath simply append to it.
void TCodeGroupEditorRules::OpenFolder(const std::string &folder) {
  folder_ = common::IncludeTrailingBackslash(folder);
  groups_.clear();
  current_.clear();
  for (const std::string &file : CodeFilesOfFolder(folder_, ".COD"))
    AddGroupLines(common::TextBeforeFirst(file + ".", "."), ReadCodeGroupLines(folder_ + file));
  // In name order, as the system's folder listings come, whatever order
  // this file system lists them in.
  std::stable_sort(groups_.begin(), groups_.end(), [](const Group &a, const Group &b) {
    return gbk::CompareText(a.Name, b.Name) < 0;
  });
  // With no group to select, scratch_ must still be reloaded, or the views would go on showing
  // codes of the folder opened before.
  if (!groups_.empty())
    SelectGroup(groups_.front().Name);
  else
    ReloadScratch();
}

// An index out of range throws; a negative one becomes a huge unsigned number and throws as well.
const std::string &TCodeGroupEditorRules::GroupName(int index) const {
  return groups_.at(static_cast<std::size_t>(index)).Name;
}

// Case is ignored, so two names that differ only in case are the same group everywhere in this
// class.
int TCodeGroupEditorRules::IndexOfGroup(std::string_view name) const {
  for (std::size_t i = 0; i < groups_.size(); ++i)
    if (rtl::SameText(groups_[i].Name, name))
      return static_cast<int>(i);
  return -1;
}

// The pointer leads into groups_, so it must not be used after a group is added or erased.
TCodeGroupEditorRules::Group *TCodeGroupEditorRules::FindGroup(std::string_view name) {
  const int index = IndexOfGroup(name);
  return index < 0 ? nullptr : &groups_[static_cast<std::size_t>(index)];
}

void TCodeGroupEditorRules::AddGroupLines(const std::string &name, std::vector<std::string> lines) {
  groups_.push_back({name, std::move(lines)});
}

// Takes over the stored spelling of the name, not the caller's. An unknown name leaves no group
// selected, and the views become empty.
void TCodeGroupEditorRules::SelectGroup(const std::string &name) {
  const Group *group = FindGroup(name);
  current_ = group ? group->Name : std::string();
  ReloadScratch();
}

// With no group selected, callers get a shared empty list instead of a null. It is cleared on each
// such call, so whatever a caller wrote into it is gone the next time. The reference otherwise
// leads into groups_ and lasts only until that list changes.
std::vector<std::string> &TCodeGroupEditorRules::Lines() {
  static std::vector<std::string> none;
  Group *group = FindGroup(current_);
  if (!group) {
    none.clear();
    return none;
  }
  return group->Lines;
}

// The cast only reuses the lookup above, which changes no member of the object.
const std::vector<std::string> &TCodeGroupEditorRules::Lines() const {
  return const_cast<TCodeGroupEditorRules *>(this)->Lines();
}

// Parses the current lines afresh into scratch_. Nothing else here keeps the two in step, so a
// method that alters the lines must end with this call.
void TCodeGroupEditorRules::ReloadScratch() {
  rtl::TStringList lines;
  for (const std::string &line : Lines())
    lines.Add(line);
  try {
    scratch_->LoadFromLines(lines, current_, false);
  } catch (const rtl::Exception &) {
    // A structure line the checks have not passed yet: the views show no
    // codes until it is mended.
    scratch_->Clear();
  }
}

std::string TCodeGroupEditorRules::StructureText() const {
  const std::vector<std::string> &lines = Lines();
  return lines.empty() ? std::string() : CodeStructureText(lines.front());
}

std::string TCodeGroupEditorRules::CodePath(const std::string &name) const {
  return folder_ + name + ".COD";
}

std::string TCodeGroupEditorRules::OptionsPath() const {
  return folder_ + current_ + ".CO$";
}

// --- Grid ---------------------------------------------------------------------------

std::vector<TCodeGroupEditorRules::TRow> TCodeGroupEditorRules::GridRows() const {
  std::vector<TRow> rows;
  for (int i = 0; i < scratch_->CodeCount(); ++i) {
    TRow row{scratch_->CodeAt(i)};
    for (int col = 0; col < kCodeTextCols; ++col)
      row.push_back(scratch_->FieldAt(i, col));
    rows.push_back(std::move(row));
  }
  // A group without codes still gives one row of 11 empty cells, so the grid has a place to type
  // the first code.
  if (rows.empty())
    rows.emplace_back(kCodeTextCols + 1);
  return rows;
}

bool TCodeGroupEditorRules::IsEmptyRow(const TRow &row) {
  return AllEmpty(row);
}

// Empty cells at the end are dropped, but those in between keep their tab so later texts stay in
// their column: {"01", "", "x", "", ""} gives "01\t\tx". A row with only empty cells gives an
// empty line, which ApplyRow takes as a deletion.
std::string TCodeGroupEditorRules::RowLine(const TRow &row) {
  std::size_t last = row.size();
  while (last > 0 && row[last - 1].empty())
    --last;
  std::string line;
  for (std::size_t i = 0; i < last; ++i)
    line += (i ? "\t" : "") + row[i];
  return line;
}

// Reports the first failure only, in the order empty, space, length, duplicate. The length is
// counted in bytes and must equal the sum asked for by the structure. The row and column are
// filled in even when nothing is wrong, so they are no sign of an error. The message counts codes
// from 1.
TCodeEditError TCodeGroupEditorRules::CheckCode(const std::vector<TRow> &rows, int index) const {
  const TRow &row = rows.at(static_cast<std::size_t>(index));
  const std::string code = row.empty() ? std::string() : row[0];
  TCodeEditError error{{}, index, kCodeGridCodeCol};
  if (code.empty())
    error.Message = CodeEmptyText;
  else if (code.find(' ') != std::string::npos)
    error.Message = CodeBlankText;
  else if (static_cast<int>(code.size()) != TotalLength())
    error.Message = CodeLengthText(index + 1, TotalLength());
  else
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (static_cast<int>(i) != index && !rows[i].empty() && rtl::SameText(rows[i][0], code)) {
        error.Message = "代码\"" + code + "\"已存在！";
        break;
      }
  return error;
}

// The caller decides through emptyIsError whether a wholly empty row is a mistake or just an
// unused line. Any other row needs a valid code first and then at least one text that is not
// empty.
TCodeEditError TCodeGroupEditorRules::CheckRow(const std::vector<TRow> &rows, int index,
                                               bool emptyIsError) const {
  const TRow &row = rows.at(static_cast<std::size_t>(index));
  if (IsEmptyRow(row))
    return emptyIsError ? TCodeEditError{CodeEmptyRowText, index, kCodeGridCodeCol}
                        : TCodeEditError{};
  if (TCodeEditError error = CheckCode(rows, index))
    return error;
  const std::vector<std::string> texts(row.begin() + std::min<std::size_t>(1, row.size()),
                                       row.end());
  if (AllEmpty(texts))
    return {CodeTextsEmptyText, index, kCodeGridFirstTextCol};
  return {};
}

// Keeps the structure line on top and sorts the rest by the same list sort as TidyCodeGroupLines,
// so the order in memory matches the order after a reload from file.
void TCodeGroupEditorRules::SortCodeLines() {
  std::vector<std::string> &lines = Lines();
  if (lines.size() < 2)
    return;
  rtl::TStringList codes;
  for (std::size_t i = 1; i < lines.size(); ++i)
    codes.Add(lines[i]);
  codes.Sort();
  lines.resize(1);
  lines.insert(lines.end(), codes.begin(), codes.end());
}

// One call covers adding, replacing and deleting. An oldCode that is empty or not found appends
// the row, an empty row removes the old line, and anything else overwrites it in place. The row is
// not checked here, so CheckRow belongs before this call.
void TCodeGroupEditorRules::ApplyRow(const std::string &oldCode, const TRow &row) {
  std::vector<std::string> &lines = Lines();
  const std::string line = RowLine(row);
  auto it = std::find_if(lines.begin() + std::min<std::size_t>(1, lines.size()), lines.end(),
                         [&](const std::string &l) { return CodeOfCodeLine(l) == oldCode; });
  if (oldCode.empty() || it == lines.end()) {
    if (!line.empty())
      lines.push_back(line);
  } else if (line.empty()) {
    lines.erase(it);
  } else {
    *it = line;
  }
  // Only a changed code can move a line: replacing "01" by "03" sorts again, while a new text for
  // "01" leaves the order alone.
  if (row.empty() || row[0] != oldCode)
    SortCodeLines();
  ReloadScratch();
}

// All rows are checked before the first line is changed, so an error leaves the group as it was.
// Without the check, empty rows are simply left out. A group without a structure line is not
// changed.
TCodeEditError TCodeGroupEditorRules::ApplyGrid(const std::vector<TRow> &rows, bool check) {
  if (check)
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // Only the very last row may be empty, as the open input line of the grid; an empty row
      // further up is an error.
      const bool lastEmpty = i + 1 == rows.size() && IsEmptyRow(rows[i]);
      if (lastEmpty)
        continue;
      if (TCodeEditError error = CheckRow(rows, static_cast<int>(i), true)) {
        error.Message = "第" + std::to_string(i + 1) + "个代码有错误：" + error.Message;
        return error;
      }
    }
  std::vector<std::string> &lines = Lines();
  if (lines.empty())
    return {};
  lines.resize(1);
  for (const TRow &row : rows)
    if (!IsEmptyRow(row))
      lines.push_back(RowLine(row));
  SortCodeLines();
  ReloadScratch();
  return {};
}

// The search starts at 1 so that the structure line can never be taken for a code. The code must
// match exactly, including case.
void TCodeGroupEditorRules::DeleteCode(const std::string &code) {
  std::vector<std::string> &lines = Lines();
  for (std::size_t i = 1; i < lines.size(); ++i)
    if (CodeOfCodeLine(lines[i]) == code) {
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  ReloadScratch();
}

void TCodeGroupEditorRules::ClearCodes() {
  std::vector<std::string> &lines = Lines();
  if (lines.size() > 1)
    lines.resize(1);
  ReloadScratch();
}

// --- Text ---------------------------------------------------------------------------

TCodeEditError TCodeGroupEditorRules::CheckText(const std::vector<std::string> &memo) {
  std::vector<std::string> lines;
  for (const std::string &line : memo)
    if (!IsBlankLine(line))
      lines.push_back(line);
  if (lines.empty())
    return {};
  if (!IsStructureLine(lines.front()))
    return {CodeStructureErrorText, 0, -1};
  // Adds up the segment lengths: the structure "2\t2\t3" asks for codes of 7 bytes.
  int total = 0;
  for (const std::string &piece : common::SplitToArray(rtl::Trim(lines.front()), "\t")) {
    int length = 0;
    ParsePositive(piece, length); // IsStructureLine has read it
    total += length;
  }
  std::vector<std::string> seen;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const int row = static_cast<int>(i);
    const std::string code = CodeOfCodeLine(lines[i]);
    if (code.find(' ') != std::string::npos)
      return {CodeBlankText, row, -1};
    if (static_cast<int>(code.size()) != total)
      return {CodeLengthText(row, total), row, -1};
    if (std::any_of(seen.begin(), seen.end(),
                    [&](const std::string &s) { return rtl::SameText(s, code); }))
      return {"代码" + code + "已经存在!", row, -1};
    seen.push_back(code);
    // Skips the code and its tab. The size test covers a line that is only a code, where substr
    // would start past the end and throw.
    const std::string rest = lines[i].size() > code.size() ? lines[i].substr(code.size() + 1) : "";
    if (AllEmpty(common::SplitToArray(rest, "\t")))
      return {"代码" + code + "对应的文字串至少应该有一段不为空!", row, -1};
  }
  return {};
}

// Nothing changes unless the whole memo passes CheckText. A memo with only blank lines empties the
// group, structure line included.
TCodeEditError TCodeGroupEditorRules::ApplyText(const std::vector<std::string> &memo) {
  if (TCodeEditError error = CheckText(memo))
    return error;
  std::vector<std::string> lines;
  for (const std::string &line : memo)
    if (!IsBlankLine(line))
      lines.push_back(line);
  Lines() = std::move(lines);
  SortCodeLines();
  ReloadScratch();
  return {};
}

// --- Files and groups -----------------------------------------------------------------

void TCodeGroupEditorRules::SaveCurrent() {
  if (FindGroup(current_))
    WriteCodeGroupLines(CodePath(current_), Lines());
}

// Throws away unsaved edits of the named group. If its file does not exist, the group is left with
// no lines.
void TCodeGroupEditorRules::ReloadFromFile(const std::string &name) {
  if (Group *group = FindGroup(name))
    group->Lines = ReadCodeGroupLines(CodePath(group->Name));
  ReloadScratch();
}

// An empty return means success; a message means that nothing was added. The new group has only
// its structure line and gets a file when SaveCurrent runs.
std::string TCodeGroupEditorRules::AddGroup(const std::string &name,
                                            const std::vector<int> &lengths) {
  if (FindGroup(name) || !IsSafeCodeGroupName(name))
    return name + " 已存在！";
  AddGroupLines(name, {CodeStructureLine(lengths)});
  SelectGroup(name);
  return std::string();
}

// Renames the group and replaces its structure line, but leaves the code lines as they are, even
// if they no longer fit the new lengths. The files are renamed at once, while the new structure
// reaches the file only with the next save.
void TCodeGroupEditorRules::RestructureCurrent(const std::string &name,
                                               const std::vector<int> &lengths) {
  Group *group = FindGroup(current_);
  if (!group)
    return;
  const Group *other = FindGroup(name);
  // Finding the group itself is allowed, so a change of case alone, such as "abc" to "ABC", goes
  // through.
  if ((other && other != group) || !IsSafeCodeGroupName(name))
    throw rtl::Exception("代码组\"" + name + "\"已存在！");
  const std::string oldName = group->Name;
  if (oldName != name) {
    // A group not saved yet has no file, and one without options has no ".CO$", so both are tested
    // before renaming.
    if (fs::FileExists(CodePath(oldName)))
      fs::RenameFile(CodePath(oldName), CodePath(name));
    const std::string oldOptions = folder_ + oldName + ".CO$";
    if (fs::FileExists(oldOptions))
      fs::RenameFile(oldOptions, folder_ + name + ".CO$");
  }
  group->Name = name;
  current_ = name;
  if (group->Lines.empty())
    group->Lines.push_back(CodeStructureLine(lengths));
  else
    group->Lines.front() = CodeStructureLine(lengths);
  ReloadScratch();
}

void TCodeGroupEditorRules::DeleteGroup(const std::string &name) {
  const int index = IndexOfGroup(name);
  if (index < 0)
    return;
  // The file names are built from the stored spelling, since the lookup also accepts the name in
  // other case.
  const std::string stored = groups_[static_cast<std::size_t>(index)].Name;
  fs::DeleteFile(CodePath(stored));
  fs::DeleteFile(folder_ + stored + ".CO$");
  groups_.erase(groups_.begin() + index);
  SelectGroup(groups_.empty() ? std::string() : groups_.front().Name);
}

// Brings the file into memory only; nothing is written to the editor's folder until a save. An
// empty return means the user declined to overwrite, while an unusable file or name throws.
std::string TCodeGroupEditorRules::ImportFile(const std::string &path, const TAsk &ask) {
  if (!IsValidCodeFile(path))
    throw rtl::Exception(fs::ShownPath(path) + "\r\n" + CodeFileInvalidText);
  const std::string name = common::ChangeFileExt(common::ExtractFileName(path), "");
  if (!IsSafeCodeGroupName(name))
    throw rtl::Exception(fs::ShownPath(path) + "\r\n" + CodeFileInvalidText);
  std::vector<std::string> lines = ReadCodeGroupLines(path);
  if (Group *group = FindGroup(name)) {
    // Without a callback the answer counts as no, so an existing group is never replaced unasked.
    if (!ask || !ask("代码组:\"" + group->Name + "\"已存在,要强行覆盖吗?"))
      return std::string();
    group->Lines = std::move(lines);
    SelectGroup(group->Name);
    return group->Name;
  }
  AddGroupLines(name, std::move(lines));
  SelectGroup(name);
  return name;
}

// Never asks and never overwrites, and unlike ImportFile it writes the new file to the folder at
// once.
std::string TCodeGroupEditorRules::ImportAsNew(const std::string &path) {
  if (!IsValidCodeFile(path))
    throw rtl::Exception(fs::ShownPath(path) + "\r\n" + CodeFileInvalidText);
  const std::string stem = common::ChangeFileExt(common::ExtractFileName(path), "");
  if (!IsSafeCodeGroupName(stem))
    throw rtl::Exception(fs::ShownPath(path) + "\r\n" + CodeFileInvalidText);
  std::string name = stem;
  // Both places must be free, since a group may exist only in memory and a file may have no loaded
  // group. If "A" and "A_1" are taken, the name becomes "A_2".
  for (int n = 1; fs::FileExists(CodePath(name)) || FindGroup(name); ++n)
    name = stem + "_" + std::to_string(n);
  std::vector<std::string> lines = ReadCodeGroupLines(path);
  WriteCodeGroupLines(CodePath(name), lines);
  AddGroupLines(name, std::move(lines));
  SelectGroup(name);
  return name;
}

void TCodeGroupEditorRules::ExportText(const std::string &path) const {
  WriteCodeGroupLines(path, Lines());
}

// Writes the current lines, saved or not, to the library folder and leaves the editor's own file
// alone. Returns false when no group is selected or overwriting was not agreed to.
bool TCodeGroupEditorRules::SaveToLibrary(const std::string &libraryFolder, const TAsk &ask) const {
  if (current_.empty())
    return false;
  const std::string path = common::IncludeTrailingBackslash(libraryFolder) + current_ + ".COD";
  if (fs::FileExists(path) && !(ask && ask("系统代码组:\"" + current_ + "\"已存在,要强行覆盖吗?")))
    return false;
  WriteCodeGroupLines(path, Lines());
  return true;
}

} // namespace taskmodel
