/*
 * Keeps a task's four lists of filter rules in memory, moves them to and from their files, and
 * turns them into the ticked items of the rules dialog and back. LoadAll fills a TStringFilter, a
 * TFilterRuleChoice is built from it and edited, then SaveTo rewrites the filter's lists. The
 * files change when SaveAll is called, not before. Task must be set before loading or saving,
 * because the paths are built from its folder.
 */
#include "designer/model/string_filter.h"

#include <algorithm>
#include <optional>

#include "designer/model/model_project.h"
#include "designer/model/model_shell_seams.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/string_list.h"
#include "taskmodel/text/text_routines.h"

namespace designer::model {

namespace {

// The rows follow TFilterListKind, so the position of a row decides which list its texts belong
// to. ASCII and full-width forms are separate entries because the comparisons here do not equate
// them.
const std::array<std::vector<std::string>, FilterListCount> &BuiltInRuleTable() {
  static const std::array<std::vector<std::string>, FilterListCount> table = {{
      {"(数字 1、2、3...)", "(中文数字 一、二、三...)", "(甲、乙、丙...)", "（数字 1、2、3...）",
       "（数字 一、二、三...）", "（甲、乙、丙...）", "其中：", "其中:", "数字1、2、3.",
       "中文数字 一、二、三."},
      {":", "："},
      {"计量单位", "数字 1、2、3...", "数字 一、二、三...", "甲、乙、丙...", "(空串)", "-", "*"},
      {"、", "."},
  }};
  return table;
}

bool ValidFilterList(int list) {
  return list >= 0 && list < FilterListCount;
}

} // namespace

// The index is not checked, so list must be 0 to 3.
std::string_view FilterFileWord(int list) {
  static constexpr std::string_view words[FilterListCount] = {"_Prefix", "_sufix", "_equal",
                                                              "_left"};
  return words[static_cast<std::size_t>(list)];
}

// An index outside 0 to 3 throws std::out_of_range; a negative one becomes a huge unsigned value
// and throws too.
const std::vector<std::string> &BuiltInFilterRules(int list) {
  return BuiltInRuleTable().at(static_cast<std::size_t>(list));
}

// --- TStringFilter -----------------------------------------------------------------

void TStringFilter::Clear() {
  for (std::vector<std::string> &list : lists_)
    list.clear();
}

std::string TStringFilter::FileName(std::string_view word) const {
  // The folder name is appended directly, so TaskFolder has to end with its separator.
  const std::string folder = Task->TaskFolder + "_Resource\\";
  if (!fs::DirectoryExists(folder))
    fs::ForceDirectories(folder);
  return folder + std::string(word) + "_filter.sys";
}

void TStringFilter::LoadAll() {
  Clear();
  for (int i = 0; i < FilterListCount; ++i) {
    const std::optional<std::string> bytes = fs::ReadFile(FileName(FilterFileWord(i)));
    if (!bytes)
      continue;
    rtl::TStringList lines;
    lines.SetText(*bytes);
    for (int n = 0; n < lines.Count(); ++n)
      List(i).push_back(lines[n]);
  }
}

void TStringFilter::SaveAll() const {
  if (InCellPickingMode())
    return;
  // An empty list still replaces its file, otherwise the old rules would return at the next load.
  // A rule must be a single line, since loading splits the text at line ends.
  for (int i = 0; i < FilterListCount; ++i) {
    std::string text;
    for (const std::string &rule : List(i))
      text += rule + "\r\n";
    fs::ReplaceFile(FileName(FilterFileWord(i)), text);
  }
}

void AddDefaultFilterRules(TStringFilter &filter) {
  for (int i = 0; i < FilterListCount; ++i) {
    std::vector<std::string> &list = filter.List(i);
    for (const std::string &rule : BuiltInFilterRules(i))
      if (std::find(list.begin(), list.end(), rule) == list.end())
        list.push_back(rule);
  }
}

// --- TFilterRuleChoice ---------------------------------------------------------------

TFilterRuleChoice::TFilterRuleChoice(const TStringFilter &filter) {
  // For the suffix list, the rules "：" and "abc" give ":" unticked, "：" ticked and "abc" as a
  // ticked user item. A repeated user rule finds the item added before it and is not appended
  // twice.
  for (int i = 0; i < FilterListCount; ++i) {
    std::vector<TFilterRuleItem> &items = items_[static_cast<std::size_t>(i)];
    for (const std::string &rule : BuiltInFilterRules(i))
      items.push_back({rule, false, true});
    for (const std::string &rule : filter.List(i)) {
      auto same = std::find_if(items.begin(), items.end(), [&](const TFilterRuleItem &item) {
        return gbk::SameText(item.Text, rule);
      });
      if (same != items.end())
        same->Checked = true;
      else
        items.push_back({rule, true, false});
    }
  }
}

void TFilterRuleChoice::SetChecked(int list, int index, bool checked) {
  if (ValidFilterList(list) && index >= 0 && index < static_cast<int>(Items(list).size()))
    items_[static_cast<std::size_t>(list)][static_cast<std::size_t>(index)].Checked = checked;
}

bool TFilterRuleChoice::IsUserItem(int list, int index) const {
  // The range tests come first, so Items is not indexed with a bad position.
  return ValidFilterList(list) && index >= 0 && index < static_cast<int>(Items(list).size()) &&
         !Items(list)[static_cast<std::size_t>(index)].BuiltIn;
}

bool TFilterRuleChoice::SetUserText(int list, int index, const std::string &text) {
  if (!IsUserItem(list, index))
    return false;
  items_[static_cast<std::size_t>(list)][static_cast<std::size_t>(index)].Text = text;
  return true;
}

bool TFilterRuleChoice::DeleteUserItem(int list, int index) {
  if (!IsUserItem(list, index))
    return false;
  std::vector<TFilterRuleItem> &items = items_[static_cast<std::size_t>(list)];
  // Later user items move down by one, so indexes held by the caller must be refreshed. Built-in
  // items stand before them and keep theirs.
  items.erase(items.begin() + index);
  return true;
}

// With the seven built-in items and no user items, the first title added returns 7. Duplicates are
// not looked for here.
int TFilterRuleChoice::AddUserText(const std::string &title) {
  const std::string text = taskmodel::RemoveBlanks(title);
  if (text.empty())
    return -1;
  std::vector<TFilterRuleItem> &items = items_[flEqual];
  items.push_back({text, true, false});
  return static_cast<int>(items.size()) - 1;
}

// Unticked user items are lost with this step, while unticked built-in ones come back from the
// table when the next choice is made.
void TFilterRuleChoice::SaveTo(TStringFilter &filter) const {
  filter.Clear();
  for (int i = 0; i < FilterListCount; ++i)
    for (const TFilterRuleItem &item : Items(i))
      if (item.Checked)
        filter.List(i).push_back(item.Text);
}

} // namespace designer::model
