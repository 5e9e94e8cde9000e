// The indicator-name filter rules of a task: four lists (prefixes,
// suffixes, whole texts, "left" separators) that cut the row and column
// titles before automatic cell naming uses them. This file owns their
// files "_Resource\<W>_filter.sys", W = "_Prefix", "_sufix", "_equal",
// "_left": GBK text, one rule a line, every line ended by CR LF, always
// written whole through a temporary file; a missing file reads as an empty
// list.
//
// TStringFilter holds the lists; TFilterRuleChoice holds what the rules
// dialog shows: per list its built-in items (in table order, never deleted
// or renamed) and the user's items after them, each ticked or not. Saving
// the choice makes the ticked items of each list the new rules.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace designer::model {

class TRpProject;

enum TFilterListKind : int { flPrefix = 0, flSuffix = 1, flEqual = 2, flLeft = 3 };
inline constexpr int FilterListCount = 4;

// "_Prefix", "_sufix", "_equal", "_left".
std::string_view FilterFileWord(int list);
// The built-in rules of a list in their order.
const std::vector<std::string> &BuiltInFilterRules(int list);

class TStringFilter {
public:
  // The task whose folder holds the files; set by the user of the object.
  TRpProject *Task = nullptr;

  void Clear();
  std::vector<std::string> &List(int list) { return lists_.at(static_cast<std::size_t>(list)); }
  const std::vector<std::string> &List(int list) const {
    return lists_.at(static_cast<std::size_t>(list));
  }
  // The file's path; makes the task's "_Resource" folder when missing.
  std::string FileName(std::string_view word) const;
  void LoadAll();
  // Every list to its file; in cell-picking mode nothing is written.
  void SaveAll() const;

private:
  std::array<std::vector<std::string>, FilterListCount> lists_;
};

// Appends each built-in rule that its list does not hold yet, in table
// order: loading the defaults into a task that has rules never repeats one.
void AddDefaultFilterRules(TStringFilter &filter);

// One item of a list of the rules dialog.
struct TFilterRuleItem {
  std::string Text;
  bool Checked = false;
  bool BuiltIn = false;
};

class TFilterRuleChoice {
public:
  // Every built-in item unticked, then the filter's rules: a rule equal to
  // an item (ASCII case ignored) ticks it, another is appended ticked.
  explicit TFilterRuleChoice(const TStringFilter &filter);

  const std::vector<TFilterRuleItem> &Items(int list) const {
    return items_.at(static_cast<std::size_t>(list));
  }
  void SetChecked(int list, int index, bool checked);
  // Only user items of the equal list are edited or deleted; false for
  // any other item.
  bool IsUserItem(int list, int index) const;
  bool SetUserText(int list, int index, const std::string &text);
  bool DeleteUserItem(int list, int index);
  // A picked title: its blanks removed, appended ticked to the equal list
  // unless it is blank; the new item's index, or -1.
  int AddUserText(const std::string &title);
  // The ticked items of each list, in list order, become its rules.
  void SaveTo(TStringFilter &filter) const;

private:
  std::array<std::vector<TFilterRuleItem>, FilterListCount> items_;
};

} // namespace designer::model
