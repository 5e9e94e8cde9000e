/*
 * Turns the folders under the task's data root into a flat list of category and set nodes, and
 * carries out changes to those sets on disk. Add, SetLink, Rename and Delete share one path:
 * refuse a read-only login, check the request, change the disk, then call Fill so that the node
 * list matches the folders again. Refusals are raised as exceptions before anything is written.
 * reload_ is only ever raised here, never cleared, so one deletion, emptying or relinking of the
 * current set is remembered for the manager's lifetime.
 */
#include "datatools/forms/data_set_manager.h"

#include <algorithm>

#include "datatools/data_set_copy.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/desktop/desktop_files.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_data_sets.h"
#include "taskmodel/task/task_paths.h"
#include "units/forms/tasks/data_set_dialogs.h"

namespace datatools {

namespace {

// Folder is empty for the two categories that hold sets of their own; a fixed category is itself
// the set in that folder.
struct TManagerCategory {
  const char *Caption;
  const char *Folder;
  int Kind;
};

// Row order is display order. Fill names the three fixed folders again in its own test, so a new
// fixed row must be added there too, or its folder would also be listed as an ordinary set.
constexpr TManagerCategory kManagerCategories[] = {
    {"主数据集", "main", FixedSet},          {"舍位平衡数据集", "main_PH", FixedSet},
    {"选择汇总数据集", "main_SS", FixedSet}, {SameUnitCategory, "", SameUnitSet},
    {OrdinaryCategory, "", OrdinarySet},
};

} // namespace

// Paths are built as root_ + name with no separator between, so the root path has to end in one.
TDataSetManager::TDataSetManager(taskmodel::TTask &task)
    : task_(task), root_(task.Paths().DataRootPath()) {
  Fill();
}

// Rebuilds the whole list, so any pointer or reference into Nodes() is dead after this call.
void TDataSetManager::Fill() {
  nodes_.clear();
  std::vector<std::string> names = units::forms::ListDataSets(root_);
  std::sort(names.begin(), names.end(),
            [](const std::string &a, const std::string &b) { return gbk::CompareText(a, b) < 0; });
  for (const TManagerCategory &category : kManagerCategories) {
    std::vector<TDataSetNode> children;
    // The two open categories appear even without sets, so there is something to select for adding
    // the first one; a fixed category appears only when its folder is found.
    bool present = category.Kind != FixedSet;
    for (const std::string &name : names) {
      const bool fixed = gbk::SameText(name, "main") || gbk::SameText(name, "main_PH") ||
                         gbk::SameText(name, "main_SS");
      if (category.Kind == FixedSet) {
        present = present || gbk::SameText(name, category.Folder);
        continue;
      }
      if (fixed)
        continue;
      const bool sameUnit = task_.DataSets().IsSameUnitSetName(name);
      // Each remaining name matches exactly one of the two open categories: a same-unit set gives
      // true != false under the ordinary row and is skipped, then true != true under the same-unit
      // row and is kept.
      if (sameUnit != (category.Kind == SameUnitSet))
        continue;
      TDataSetNode node{name, {}, false, category.Kind, {}};
      if (sameUnit)
        node.Link = task_.DataSets().LinkedDataSetOf(name);
      children.push_back(node);
    }
    if (!present)
      continue;
    // The children were gathered first so that the category can go in ahead of them; the form
    // relies on that order to find each set's parent.
    nodes_.push_back({category.Caption, category.Folder, true, category.Kind, {}});
    nodes_.insert(nodes_.end(), children.begin(), children.end());
  }
}

bool TDataSetManager::InUse(const std::string &name) const {
  return IsDataSetInUse(task_, name);
}

// A null node allows nothing. A read-only login gets past Select only, because every other action
// writes.
TManagerActions TDataSetManager::ActionsFor(const TDataSetNode *node) const {
  TManagerActions actions;
  if (!node)
    return actions;
  const bool userSet = !node->IsCategory && node->Kind != FixedSet;
  // A fixed category stands for a set and can be selected: for "main" the inner test is true &&
  // false, so Select is true. The caption of an open category gives true && true, so Select is
  // false.
  actions.Select = !(node->IsCategory && node->Kind != FixedSet);
  if (task_.IsReadonlyLogin())
    return actions;
  actions.Add = node->Kind != FixedSet;
  // Use by the task does not disable this action; Delete then refuses with a message that says
  // why.
  actions.Delete = userSet && !IsKeptTaxOfficeSet(node->Name);
  actions.Rename = userSet && !InUse(node->Name);
  actions.Empty = userSet;
  actions.Refresh = userSet && node->Kind == SameUnitSet;
  return actions;
}

bool TDataSetManager::IsKeptTaxOfficeSet(const std::string &name) const {
  return (name == "国税" || name == "地税") && task_.Context().IsSdmsTopUnit();
}

void TDataSetManager::RequireWritable() const {
  if (task_.IsReadonlyLogin())
    throw rtl::Exception(ReadonlyCopyText);
}

void TDataSetManager::CreateDataSet(const std::string &name) {
  CreateDataSetTables(task_, name);
}

void TDataSetManager::WriteSameUnitMark(const std::string &name, const std::string &link) {
  // The file is loaded before the two keys are set, so other entries already in it survive the
  // save.
  const std::string path = root_ + name + "\\Userinfo.ini";
  rtl::TStringList lines;
  if (fs::FileExists(path))
    lines.LoadFromFile(path);
  lines.SetValues("SameBBH", "true");
  lines.SetValues("LinkedDataset", link);
  lines.SaveToFile(path);
}

std::string TDataSetManager::ProposedName(int kind) const {
  const std::string stem = kind == SameUnitSet ? SameUnitCategory : OrdinaryCategory;
  const std::vector<std::string> existing = units::forms::ListDataSets(root_);
  // Takes the lowest free number: with 数据集1 and 数据集3 present, n = 1 is taken and n = 2 is
  // returned. The loop ends because the list of folders is finite.
  for (int n = 1;; ++n) {
    const std::string name = stem + std::to_string(n);
    if (std::none_of(existing.begin(), existing.end(),
                     [&](const std::string &e) { return gbk::SameText(e, name); }))
      return name;
  }
}

std::vector<std::string> TDataSetManager::LinkCandidates() const {
  std::vector<std::string> names = DropSameBbhDatasets(task_, units::forms::ListDataSets(root_));
  std::sort(names.begin(), names.end(),
            [](const std::string &a, const std::string &b) { return gbk::CompareText(a, b) < 0; });
  return names;
}

namespace {

bool ManagerListHolds(const std::vector<std::string> &names, const std::string &name) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string &n) { return gbk::SameText(n, name); });
}

} // namespace

// The first failing check decides the text. The name is judged trimmed, but the link is compared
// as passed, so a link with blanks around it is refused as no candidate.
std::string TDataSetManager::NewDataSetRefusal(const std::string &name,
                                               const std::string &link) const {
  const std::string trimmed = rtl::Trim(name);
  if (trimmed.empty())
    return std::string(NewDataSetNameLabel) + EmptyFieldTail;
  if (rtl::Trim(link).empty())
    return std::string(NewDataSetLinkLabel) + EmptyFieldTail;
  const rtl::TStringList reserved = units::forms::ReservedDataSetNames();
  const std::string refusal = units::forms::DataSetNameRefusal(trimmed, &reserved);
  if (!refusal.empty())
    return refusal;
  if (ManagerListHolds(units::forms::ListDataSets(root_), trimmed))
    return "数据集:" + trimmed + "已存在!";
  if (!ManagerListHolds(LinkCandidates(), link))
    return link + NotALinkTail;
  return {};
}

std::string TDataSetManager::Add(int kind, const std::string &link, const std::string &name) {
  RequireWritable();
  // Only a truly empty name asks for a proposal; a name of blanks trims to nothing and is refused
  // below.
  const std::string chosen = name.empty() ? ProposedName(kind) : rtl::Trim(name);
  if (kind == SameUnitSet) {
    const std::string refusal = NewDataSetRefusal(chosen, link.empty() ? "main" : link);
    if (!refusal.empty())
      throw rtl::Exception(refusal);
  } else if (!name.empty()) {
    // An ordinary set has no link, so "main" only fills the argument; the name rules are what
    // matter here.
    const std::string refusal = NewDataSetRefusal(chosen, "main");
    if (!refusal.empty())
      throw rtl::Exception(refusal);
  }
  // The folder must exist before the mark file can be written into it.
  CreateDataSet(chosen);
  if (kind == SameUnitSet)
    WriteSameUnitMark(chosen, link);
  Fill();
  return chosen;
}

void TDataSetManager::SetLink(const std::string &name, const std::string &link) {
  RequireWritable();
  if (!task_.DataSets().IsSameUnitSetName(name))
    return;
  if (!ManagerListHolds(LinkCandidates(), link))
    throw rtl::Exception(link + NotALinkTail);
  // Choosing the present link again writes nothing and causes no reload.
  if (gbk::SameText(task_.DataSets().LinkedDataSetOf(name), link))
    return;
  WriteSameUnitMark(name, link);
  if (gbk::SameText(name, task_.DataSetName))
    reload_ = true;
  Fill();
}

bool TDataSetManager::CanDrop(const TDataSetNode &dragged, const TDataSetNode &target) const {
  if (target.IsCategory || target.Kind == FixedSet || task_.IsReadonlyLogin())
    return false;
  // A fixed node's Name is a caption, so its folder is compared instead: dragging 主数据集 onto 数据集1
  // compares "main" with "数据集1" and is allowed.
  const std::string source = dragged.Kind == FixedSet ? dragged.Folder : dragged.Name;
  if (dragged.IsCategory && dragged.Kind != FixedSet)
    return false;
  return !gbk::SameText(source, target.Name);
}

std::string TDataSetManager::RenameRefusal(const std::string &oldName,
                                           const std::string &newName) const {
  if (!IsUserDatasetFolder(root_, oldName))
    return oldName + units::forms::ReservedDataSetNameTail;
  if (InUse(oldName))
    return oldName + ReplaceInUseText;
  const rtl::TStringList reserved = units::forms::ReservedDataSetNames();
  const std::string refusal = units::forms::DataSetNameRefusal(newName, &reserved);
  if (!refusal.empty())
    return refusal;
  const std::string trimmed = rtl::Trim(newName);
  // The exact comparison with oldName lets a set change only its letter case: for "abc" to "ABC"
  // the one match is "abc" itself, which is skipped.
  for (const std::string &existing : units::forms::ListDataSets(root_))
    if (gbk::SameText(existing, trimmed) && existing != oldName)
      return trimmed + NameExistsTail;
  return {};
}

void TDataSetManager::Rename(const std::string &oldName, const std::string &newName) {
  RequireWritable();
  const std::string refusal = RenameRefusal(oldName, newName);
  if (!refusal.empty())
    throw rtl::Exception(refusal);
  const std::string trimmed = rtl::Trim(newName);
  if (trimmed == oldName)
    return;
  // Mark and link are read while the old name still exists; after the move it could no longer be
  // asked.
  const bool sameUnit = task_.DataSets().IsSameUnitSetName(oldName);
  const std::string link = sameUnit ? task_.DataSets().LinkedDataSetOf(oldName) : std::string();
  if (fs::DirectoryExists(root_ + oldName)) {
    if (!fs::RenameFile(root_ + oldName, root_ + trimmed))
      throw rtl::Exception(ReplaceSwapFailedText + root_ + oldName + EmptyLockedText);
  } else {
    CreateDataSet(trimmed);
  }
  // A folder created above has no mark yet, so the mark is written under the new name in either
  // case.
  if (sameUnit)
    WriteSameUnitMark(trimmed, link);
  Fill();
}

void TDataSetManager::Delete(const std::string &name) {
  RequireWritable();
  if (!IsUserDatasetFolder(root_, name))
    throw rtl::Exception(units::forms::MainDataSetKeptText);
  if (InUse(name))
    throw rtl::Exception(name + InUseCannotDeleteTail);
  if (IsKeptTaxOfficeSet(name))
    throw rtl::Exception(name + TaxOfficeSetKeptTail);
  // Set before deleting, so a deletion that stops halfway and raises still makes the caller switch
  // again.
  reload_ = true;
  taskmodel::DeletePathSilently(root_ + name);
  // The silent deletion reports nothing here, so success is judged by the folder being gone.
  if (fs::DirectoryExists(root_ + name))
    throw rtl::Exception(EmptyFailedText + root_ + name + EmptyLockedText);
  Fill();
}

std::string TDataSetManager::RebuildSourceOf(const std::string &name) const {
  if (!task_.DataSets().IsSameUnitSetName(name))
    return {};
  const std::string link = task_.DataSets().LinkedDataSetOf(name);
  const std::string unitTable = root_ + link + "\\" + task_.UnitReportName + ".dbf";
  return fs::FileExists(unitTable) ? link : std::string();
}

void TDataSetManager::Empty(const std::string &name) {
  // Raised first, so it holds even when emptying fails or is cancelled partway.
  reload_ = true;
  EmptyDataset(task_, name);
}

void TDataSetManager::CopyInto(const std::string &source, const std::string &target,
                               units::TOverwriteQuestion *ask) {
  TDataSetCopyJob job;
  job.Sources = {source};
  job.Target = target;
  job.Ask = ask;
  CopyDataSets(task_, job);
}

} // namespace datatools
