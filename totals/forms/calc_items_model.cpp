/*
 * Holds the editing copy of the indicators and applies the rules for groups, names and formulas
 * without any window. A group is no object of its own: it exists as the Group text of its
 * indicators or as an entry of extraGroups_, and the default group is the empty text. Indicators
 * are addressed by their index in items_, which is valid only until the list changes. Formulas go
 * through the caller's compile function, and an indicator is added or altered by SaveItem and
 * Import only after its formula compiled. changed_ tells the window whether to ask about saving.
 */
#include "totals/forms/calc_items_model.h"

#include <algorithm>
#include <array>

#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "sheet/model/sheet/sheet_model.h"
#include "totals/forms/calc_item_pickers.h"

namespace totals {

namespace {

// The size must match the list: a larger number would leave null pointers at the end, which
// IsSystemMacroName would compare as names.
constexpr std::array<const char *, 23> kMacroNames = {
    "YEAR", "HALFYEAR", "JIDU", "JD",     "MONTH", "HALFMONTH", "XUN", "WEEK",
    "DAY",  "USERNAME", "NAME", "MC",     "DWMC",  "USERID",    "ID",  "DM",
    "DWDM", "5DAY",     "ABBQ", "UPTIME", "T1",    "T2",        "T3"};

bool IndicatorCompiled(const std::string &compiled) {
  return !compiled.empty() && compiled[0] != '\x03';
}

// Returns the tab-separated field starting at `at` and moves `at` behind its tab. For "A\tB" the
// calls give "A" (at becomes 2), "B" (at becomes 4) and then empty texts.
std::string ImportField(const std::string &line, std::size_t &at) {
  if (at > line.size())
    return {};
  const std::size_t tab = line.find('\t', at);
  const std::string field =
      line.substr(at, tab == std::string::npos ? std::string::npos : tab - at);
  // One past the size marks the line as used up. The size itself is still a valid start: it is the
  // empty field after a trailing tab.
  at = tab == std::string::npos ? line.size() + 1 : tab + 1;
  return field;
}

} // namespace

bool IsSystemMacroName(const std::string &name) {
  return std::any_of(kMacroNames.begin(), kMacroNames.end(),
                     [&name](const char *macro) { return rtl::SameText(name, macro); });
}

TCalcItemsModel::TCalcItemsModel(std::vector<taskmodel::TCalcItem> items, TCompile compile)
    : items_(std::move(items)), compile_(std::move(compile)) {}

std::vector<std::string> TCalcItemsModel::Groups() const {
  std::vector<std::string> groups{DefaultCalcItemGroup};
  auto add = [&groups](const std::string &group) {
    // The search starts behind the default entry, which is in the list from the start. The first
    // spelling met wins: "Abc" and "ABC" give one group, "Abc".
    if (!group.empty() && std::none_of(groups.begin() + 1, groups.end(),
                                       [&](const auto &g) { return rtl::SameText(g, group); }))
      groups.push_back(group);
  };
  for (const taskmodel::TCalcItem &item : items_)
    add(item.Group);
  for (const std::string &group : extraGroups_)
    add(group);
  return groups;
}

std::vector<int> TCalcItemsModel::ShownItems() const {
  std::vector<int> shown;
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (rtl::SameText(items_[i].Group, shown_))
      shown.push_back(static_cast<int>(i));
  return shown;
}

std::string TCalcItemsModel::AddGroup(const std::string &name) {
  changed_ = true;
  const std::string trimmed = rtl::Trim(name);
  if (trimmed.empty())
    return EmptyGroupText;
  for (const std::string &group : Groups())
    if (rtl::SameText(group, trimmed))
      return SameGroupText;
  // The group lives only here until an indicator is saved into it. The shown group does not
  // change.
  extraGroups_.push_back(trimmed);
  return {};
}

std::string TCalcItemsModel::RenameGroup(const std::string &group, const std::string &name) {
  if (group.empty() || group == DefaultCalcItemGroup)
    return DefaultGroupEditText;
  const std::string trimmed = rtl::Trim(name);
  if (trimmed.empty())
    return EmptyGroupText;
  // The group's own name is exempt, so a change of case alone, "abc" to "ABC", is allowed.
  for (const std::string &other : Groups())
    if (!rtl::SameText(other, group) && rtl::SameText(other, trimmed))
      return SameGroupText;
  for (taskmodel::TCalcItem &item : items_)
    if (rtl::SameText(item.Group, group))
      item.Group = trimmed;
  for (std::string &extra : extraGroups_)
    if (rtl::SameText(extra, group))
      extra = trimmed;
  // The shown name must follow the rename, or ShownItems would look for a group that no longer
  // exists.
  if (rtl::SameText(shown_, group))
    shown_ = trimmed;
  changed_ = true;
  return {};
}

std::string TCalcItemsModel::CanDeleteGroup(const std::string &group) const {
  return group.empty() || group == DefaultCalcItemGroup ? DefaultGroupDeleteText : std::string();
}

void TCalcItemsModel::DeleteGroup(const std::string &group) {
  if (!CanDeleteGroup(group).empty())
    return;
  std::erase_if(items_, [&](const auto &item) { return rtl::SameText(item.Group, group); });
  std::erase_if(extraGroups_, [&](const auto &extra) { return rtl::SameText(extra, group); });
  // This has to come after the erasing: RemoveGroup passes Shown(), so `group` may be shown_
  // itself, and an emptied name would match the default group's indicators.
  shown_.clear();
  changed_ = true;
}

bool TCalcItemsModel::NameFree(const std::string &name, int edited) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (static_cast<int>(i) == edited)
      continue;
    const bool sameGroup = rtl::SameText(items_[i].Group, shown_);
    // Inside the shown group names are compared exactly, in other groups ignoring case. An
    // `edited` of -1 equals no index, so a new name is held against the whole list.
    if (sameGroup ? items_[i].Name == name : rtl::SameText(items_[i].Name, name))
      return false;
  }
  return true;
}

// Runs the plain checks first and compiles last, because this compile is not quiet and may show a
// message. Nothing is stored until all of them have passed.
std::string TCalcItemsModel::SaveItem(const std::string &name, std::uint8_t sumKind,
                                      const std::string &formula, int edited) {
  const std::string upper = rtl::UpperCase(rtl::Trim(name));
  if (upper.empty())
    return EmptyNameText;
  if (!NameFree(upper, edited))
    return SameNameText;
  if (IsSystemMacroName(upper))
    return sheet::model::FillPlaceholders(MacroNameText, {upper});
  // A formula that does not compile keeps the dialog open; the compiler
  // has said why.
  const std::string compiled = compile_(CalcItemsTitle, formula, false);
  if (!IndicatorCompiled(compiled))
    return " ";
  // Starting from the stored indicator keeps the fields not edited here, such as its Group. Only a
  // new one takes the shown group.
  taskmodel::TCalcItem item =
      edited >= 0 ? items_[static_cast<std::size_t>(edited)] : taskmodel::TCalcItem{};
  item.Name = upper;
  item.Mode = sumKind;
  item.Formula = formula;
  item.Compiled = compiled;
  item.StoredLine.clear();
  if (edited < 0) {
    item.Group = shown_;
    items_.push_back(item);
  } else {
    items_[static_cast<std::size_t>(edited)] = item;
  }
  changed_ = true;
  return {};
}

void TCalcItemsModel::DeleteItems(std::vector<int> indexes) {
  // Going from the highest index down keeps the remaining ones valid: for 1 and 3, erasing 1 first
  // would turn 3 into 2. The indexes must not repeat, as {2, 2} would remove two neighbours.
  std::sort(indexes.rbegin(), indexes.rend());
  for (int index : indexes)
    if (index >= 0 && index < static_cast<int>(items_.size()))
      items_.erase(items_.begin() + index);
  changed_ = changed_ || !indexes.empty();
}

void TCalcItemsModel::MoveItems(const std::vector<int> &indexes, const std::string &group) {
  const std::string target = group == DefaultCalcItemGroup ? std::string() : group;
  // Only the first indicator's group is compared: if it is already in the target, nothing moves.
  // The indexes must be in range, since they are not checked here as in DeleteItems.
  if (indexes.empty() || rtl::SameText(items_[static_cast<std::size_t>(indexes[0])].Group, target))
    return;
  for (int index : indexes)
    items_[static_cast<std::size_t>(index)].Group = target;
  shown_ = target;
  changed_ = true;
}

void TCalcItemsModel::ClearItems() {
  items_.clear();
  changed_ = true;
}

int TCalcItemsModel::Import(const std::string &text, std::vector<std::string> &notes) {
  int count = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // Export ends its lines with "\r\n"; the leftover "\r" would otherwise end up in the line's
    // last field.
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    std::size_t at = 0;
    // The fields are taken strictly in order, name, formula, kind, group, since each ImportField
    // call moves `at` on. Lines without a name or a formula are passed over without a note.
    const std::string name = rtl::UpperCase(rtl::Trim(ImportField(line, at)));
    if (name.empty())
      continue;
    if (IsSystemMacroName(name)) {
      notes.push_back(sheet::model::FillPlaceholders(ImportMacroText, {name}));
      continue;
    }
    const std::string formula = ImportField(line, at);
    if (formula.empty())
      continue;
    const std::string compiled = compile_(std::string("计算指标:") + name, formula, true);
    if (!IndicatorCompiled(compiled)) {
      notes.push_back(sheet::model::FillPlaceholders(ImportBadFormulaText, {formula}));
      continue;
    }
    std::string unique = name;
    // The number is put on the original name each time, so suffixes do not pile up: with A and A_1
    // taken the result is A_2. Indicators added from earlier lines count as taken too.
    for (int n = 1; !NameFree(unique, -1); ++n)
      unique = name + "_" + std::to_string(n);
    if (unique != name)
      notes.push_back(sheet::model::FillPlaceholders(ImportRenamedText, {name, unique}));
    taskmodel::TCalcItem item;
    item.Name = unique;
    item.Formula = formula;
    item.Compiled = compiled;
    // Anything but 1, a missing field included, gives the formula sum.
    item.Mode = static_cast<std::uint8_t>(
        rtl::StrToIntDef(rtl::Trim(ImportField(line, at)), 0) == 1 ? 1 : 0);
    item.Group = rtl::Trim(ImportField(line, at));
    items_.push_back(item);
    ++count;
  }
  changed_ = changed_ || count > 0;
  return count;
}

std::string TCalcItemsModel::Export() const {
  // Sorting pointers leaves items_ in its order, so indexes held elsewhere stay right. The stable
  // sort keeps the list order within a group, and the default group, being the empty text, comes
  // first.
  std::vector<const taskmodel::TCalcItem *> sorted;
  for (const taskmodel::TCalcItem &item : items_)
    sorted.push_back(&item);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto *a, const auto *b) { return a->Group < b->Group; });
  std::string text;
  for (const taskmodel::TCalcItem *item : sorted)
    text += item->Name + "\t" + item->Formula + "\t" + std::to_string(item->Mode) + "\t" +
            item->Group + "\r\n";
  return text;
}

int TCalcItemsModel::CompileAll() {
  std::vector<std::string> compiled;
  for (const taskmodel::TCalcItem &item : items_) {
    // The results are gathered apart and copied only after the last success, so a failure leaves
    // the stored compiled forms as they were. If the third formula fails, three results are held
    // and the index returned is 2.
    compiled.push_back(compile_("计算指标:\"" + item.Name + "\"", item.Formula, false));
    if (!IndicatorCompiled(compiled.back()))
      return static_cast<int>(compiled.size()) - 1;
  }
  for (std::size_t i = 0; i < items_.size(); ++i)
    items_[i].Compiled = compiled[i];
  return -1;
}

} // namespace totals
