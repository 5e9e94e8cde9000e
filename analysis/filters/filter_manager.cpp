/*
 * Holds the logic behind the filter editor and the filter manager, without windows. The condition
 * model copies one filter into editable fields, and its Accept writes them back only when every
 * check passes. The manager model copies the task's library into a tree of groups and filters,
 * works on that tree, and refills the library from it in Confirm. Both reach reports, the compiler
 * and the library through an IFilterSource, either handed in or made by the constructor. The tree
 * owns its nodes; Selected and the collected node lists are plain pointers into it, so they hold
 * only until a node is removed.
 */
#include "analysis/filters/filter_manager.h"

#include <algorithm>

#include "analysis/areas/fxq_area.h"
#include "analysis/filters/filter_walk.h"
#include "calc/compiler/formula_compiler.h"
#include "calc/task/task_calc.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace analysis {

namespace {

// Gives at least one part: an empty text yields one empty part, and "a\b" yields "a" and "b".
std::vector<std::string> SplitFilterGroupPath(const std::string &group) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    // The second byte of a GBK character can equal a backslash, so a plain byte search could cut a
    // character in two.
    const std::size_t bar = gbk::Find(group, '\\', start);
    parts.push_back(
        group.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos)
      break;
    start = bar + 1;
  }
  return parts;
}

// Lists filters depth first, in tree order; Confirm writes the library in this order.
void CollectFilterNodes(const std::vector<std::unique_ptr<TFilterNode>> &nodes,
                        std::vector<TFilterNode *> &out) {
  for (const auto &node : nodes) {
    if (!node->IsGroup())
      out.push_back(node.get());
    CollectFilterNodes(node->Children, out);
  }
}

void CheckFilterNodes(const std::vector<std::unique_ptr<TFilterNode>> &nodes, bool checked) {
  for (const auto &node : nodes) {
    node->Checked = checked;
    CheckFilterNodes(node->Children, checked);
  }
}

} // namespace

// Only the unit list and planar reports can own a filter; data reports that give no report object
// are skipped.
std::vector<TFilterOwner> FilterOwners(taskmodel::TTask &task) {
  std::vector<TFilterOwner> owners;
  for (int i = 0; i < task.DataReports.Count(); ++i) {
    taskmodel::TReport *report = taskmodel::FileReportOf(task, task.DataReports.Name(i));
    if (!report)
      continue;
    const bool unitList = rtl::SameText(report->Name, task.UnitReportName);
    if (unitList || report->Kind == taskmodel::rkPlanar)
      owners.push_back(FilterOwnerOf(*report, unitList));
  }
  return owners;
}

TFilterOwner FilterOwnerOf(taskmodel::TReport &report, bool unitList) {
  if (unitList)
    return {report.Name, UnitListOwnerText, &report};
  std::string caption = PlanarOwnerText + report.Name;
  const std::string title = report.DisplayTitle(false);
  if (!title.empty())
    caption += " (" + title + ")";
  return {report.Name, caption, &report};
}

taskmodel::TReport *TTaskFilterSource::ReportNamed(const std::string &name) {
  return taskmodel::FileReportOf(task_, name);
}

taskmodel::TReport *TTaskFilterSource::UnitReport() {
  return taskmodel::FileReportOf(task_, task_.UnitReportName);
}

std::string TTaskFilterSource::CompileQuiet(taskmodel::TReport &report, const std::string &text) {
  return calc_.CompileQuiet(report, text, FilterEditorCaption);
}

TFilters2 &TTaskFilterSource::Library() {
  return TaskFilters(task_);
}

void TTaskFilterSource::SaveLibrary() {
  SaveTaskFilters(task_);
}

// source_ refers to the object own_ holds, and owners_ is read through source_, so the members
// must be initialised in this order.
TFilterConditionModel::TFilterConditionModel(taskmodel::TTask &task, calc::TTaskCalc &calc,
                                             TFilter2 &filter)
    : own_(std::make_unique<TTaskFilterSource>(task, calc)), source_(*own_), filter_(filter),
      owners_(source_.Owners()) {
  TakeFilter();
}

TFilterConditionModel::TFilterConditionModel(IFilterSource &source, TFilter2 &filter)
    : source_(source), filter_(filter), owners_(source_.Owners()) {
  TakeFilter();
}

void TFilterConditionModel::TakeFilter() {
  const TFilter2 &filter = filter_;
  Name = filter.name;
  Condition = filter.zzexp;
  Group = filter.group;
  for (std::size_t i = 0; i < owners_.size(); ++i)
    if (rtl::SameText(owners_[i].Name, filter.rpf))
      Owner = static_cast<int>(i);
  // An unknown report name is kept as text while Owner stays negative, so Accept refuses until an
  // owner is picked. A filter with no report name gets the first owner.
  if (Owner < 0) {
    OwnerText = filter.rpf;
    if (OwnerText.empty() && !owners_.empty())
      Owner = 0;
  }
}

// Returns an empty text on success, else the message to show. The filter is not written before the
// last check has passed, so a refusal leaves it as it was.
std::string TFilterConditionModel::Accept() {
  if (rtl::Trim(Name).empty())
    return FilterNameEmptyText;
  if (rtl::Trim(Condition).empty())
    return FilterConditionEmptyText;
  // The check reports a taken name by raising; the message is handed back like the other refusals.
  if (NameCheck) {
    try {
      NameCheck(filter_, Name);
    } catch (const rtl::Exception &e) {
      return e.Message;
    }
  }
  if (Owner < 0 || Owner >= static_cast<int>(owners_.size()))
    return FilterReportInvalidText;
  taskmodel::TReport *units = source_.UnitReport();
  // A condition that does not give a logical is refused with its text, so
  // the clerk sees why the dialog stays open.
  const std::string compiled = units ? source_.CompileQuiet(*units, Condition) : std::string();
  // Without a unit report the compiled text is empty, and the condition is refused too.
  if (compiled.empty() || compiled[0] != 'L')
    return std::string(FilterInvalidText) + "\r\n" + Condition;
  const TFilterOwner &owner = owners_[static_cast<std::size_t>(Owner)];
  filter_.name = Name;
  filter_.group = Group;
  filter_.zzexp = Condition;
  filter_.rpf = owner.Name;
  // The check above compiled against the unit report, but the stored form is made against the
  // owner's report. If that fails, the filter is still accepted, with an empty hzexp, and
  // ClearInvalid would remove it.
  const std::string stored = source_.CompileQuiet(*owner.Report, Condition);
  filter_.hzexp = calc::IsFailedCompile(stored) ? std::string() : stored;
  return std::string();
}

TFilterManagerModel::TFilterManagerModel(taskmodel::TTask &task, calc::TTaskCalc &calc, TMode mode)
    : TFilterManagerModel(std::make_unique<TTaskFilterSource>(task, calc), mode) {}

TFilterManagerModel::TFilterManagerModel(std::unique_ptr<TTaskFilterSource> own, TMode mode)
    : own_(std::move(own)), source_(*own_), mode_(mode) {
  TakeLibrary();
}

TFilterManagerModel::TFilterManagerModel(IFilterSource &source, TMode mode)
    : source_(source), mode_(mode) {
  TakeLibrary();
}

// The tree gets copies, so edits and deletions do not touch the library until Confirm.
void TFilterManagerModel::TakeLibrary() {
  const TFilters2 &library = source_.Library();
  for (int i = 0; i < library.Count(); ++i)
    AddFilterNode(std::make_unique<TFilter2>(library.Items(i)));
}

// A filter whose report is not found or not planar is shown as belonging to the unit list.
std::string TFilterManagerModel::NodeText(const TFilter2 &filter) const {
  std::string owner = UnitListOwnerText;
  if (taskmodel::TReport *report = source_.ReportNamed(filter.rpf);
      report && report->Kind == taskmodel::rkPlanar)
    owner = PlanarOwnerText + report->Name;
  std::string condition = filter.zzexp;
  // The size counts bytes and a Chinese character takes two in GBK, so the cut must respect
  // character borders.
  if (condition.size() > 50)
    condition = std::string(gbk::Cut(condition, 50)) + "...";
  return filter.name + "(所属报表:" + owner + "):" + condition;
}

// Climbs from the node to its root, putting each name in front: a filter in "b" under "a" gives
// "a\b". A null node gives an empty path.
std::string TFilterManagerModel::GroupPath(const TFilterNode *node) const {
  if (node && !node->IsGroup())
    node = node->Parent;
  std::string path;
  for (; node; node = node->Parent)
    path = path.empty() ? node->Text : node->Text + "\\" + path;
  return path;
}

// Walks the path from the roots and makes the groups that are missing. Names match without regard
// to case, so "A\b" finds an existing "a" and that spelling stays. The split gives at least one
// part, so parent is set when the loop ends.
TFilterNode &TFilterManagerModel::GroupNode(const std::string &path) {
  std::vector<std::unique_ptr<TFilterNode>> *level = &roots_;
  TFilterNode *parent = nullptr;
  for (std::string part : SplitFilterGroupPath(path.empty() ? DefaultFilterGroup : path)) {
    auto it = std::find_if(level->begin(), level->end(), [&](const auto &node) {
      return node->IsGroup() && rtl::SameText(node->Text, part);
    });
    if (it == level->end()) {
      auto made = std::make_unique<TFilterNode>();
      made->Text = part;
      made->Parent = parent;
      level->push_back(std::move(made));
      // push_back may have moved the vector's storage, so the old iterator can't be used.
      it = level->end() - 1;
    }
    parent = it->get();
    level = &parent->Children;
  }
  return *parent;
}

TFilterNode &TFilterManagerModel::AddFilterNode(std::unique_ptr<TFilter2> filter) {
  TFilterNode &group = GroupNode(filter->group);
  auto node = std::make_unique<TFilterNode>();
  // The text must be taken before the filter is moved into the node.
  node->Text = NodeText(*filter);
  node->Filter = std::move(filter);
  node->Parent = &group;
  group.Children.push_back(std::move(node));
  return *group.Children.back();
}

// Removes the node and every ancestor it leaves empty.
void TFilterManagerModel::RemoveNode(TFilterNode *node) {
  while (node) {
    // The erase below frees the node, so its parent is read first.
    TFilterNode *parent = node->Parent;
    if (Selected == node)
      Selected = nullptr;
    auto &level = parent ? parent->Children : roots_;
    level.erase(std::remove_if(level.begin(), level.end(),
                               [&](const auto &held) { return held.get() == node; }),
                level.end());
    // If "a" holds only "b" and "b" only this filter, the rounds remove the filter, then "b", then
    // "a".
    node = parent && parent->Children.empty() ? parent : nullptr;
  }
}

std::vector<TFilterNode *> TFilterManagerModel::FilterNodes() const {
  std::vector<TFilterNode *> nodes;
  CollectFilterNodes(roots_, nodes);
  return nodes;
}

// Checked filters take precedence over the selection; with none checked, the selected filter
// counts alone, and a selected group gives nothing.
std::vector<TFilterNode *> TFilterManagerModel::ChosenFilterNodes() const {
  std::vector<TFilterNode *> chosen;
  for (TFilterNode *node : FilterNodes())
    if (node->Checked)
      chosen.push_back(node);
  if (chosen.empty() && Selected && !Selected->IsGroup())
    chosen.push_back(Selected);
  return chosen;
}

// The filter being edited is skipped by address, so it may keep its own name. Add and Edit pass
// this check to the editor as a callback.
void TFilterManagerModel::CheckName(const TFilter2 &filter, const std::string &name) const {
  for (TFilterNode *node : FilterNodes())
    if (node->Filter.get() != &filter && rtl::SameText(node->Filter->name, rtl::Trim(name)))
      throw rtl::Exception(FillMessage(FilterNameTakenText, rtl::Trim(name)));
}

void TFilterManagerModel::Add() {
  if (!EditFilter)
    return;
  auto filter = std::make_unique<TFilter2>();
  // The new filter starts in the group of the selected node; with no selection the empty path
  // leads to the default group.
  filter->group = Selected ? GroupPath(Selected) : std::string();
  if (!EditFilter(*filter, true,
                  [this](const TFilter2 &f, const std::string &name) { CheckName(f, name); }))
    return;
  Selected = &AddFilterNode(std::move(filter));
}

void TFilterManagerModel::Edit() {
  if (!EditFilter || !Selected || Selected->IsGroup())
    return;
  TFilterNode *node = Selected;
  const std::string group = GroupPath(node);
  if (!EditFilter(*node->Filter, false,
                  [this](const TFilter2 &f, const std::string &name) { CheckName(f, name); }))
    return;
  // An empty group means the default group, so it is compared under that name.
  if (!rtl::SameText(node->Filter->group.empty() ? DefaultFilterGroup : node->Filter->group,
                     group)) {
    // RemoveNode frees the node, so the filter is moved out first and then gets a new node under
    // its new group.
    std::unique_ptr<TFilter2> filter = std::move(node->Filter);
    RemoveNode(node);
    node = &AddFilterNode(std::move(filter));
  }
  node->Text = NodeText(*node->Filter);
  Selected = node;
}

// The list is gathered before anything is removed. Each removal frees one filter node and the
// groups it empties, so the other pointers in the list stay valid. Without an AskYesNo handler
// nothing is deleted.
void TFilterManagerModel::Delete() {
  const std::vector<TFilterNode *> chosen = ChosenFilterNodes();
  if (chosen.empty() || !AskYesNo || !AskYesNo(FilterDeleteQuestion))
    return;
  for (TFilterNode *node : chosen)
    RemoveNode(node);
}

void TFilterManagerModel::ClearAll() {
  if (AskYesNo && AskYesNo(FilterClearQuestion)) {
    roots_.clear();
    Selected = nullptr;
  }
}

void TFilterManagerModel::ClearInvalid() {
  // An empty hzexp or a single space is not greater than " ", so the filter goes; a form beginning
  // with "L" is greater and stays.
  for (TFilterNode *node : FilterNodes())
    if (!(node->Filter->hzexp > std::string(" ")))
      RemoveNode(node);
}

void TFilterManagerModel::CheckAll(bool checked) {
  CheckFilterNodes(roots_, checked);
}

// Falls back to the unit report when the filter's own is not found; an empty result means no
// report, a blank condition or a failed compile.
std::string TFilterManagerModel::CompiledFor(const TFilter2 &filter) const {
  taskmodel::TReport *report = source_.ReportNamed(filter.rpf);
  if (!report)
    report = source_.UnitReport();
  if (!report || rtl::Trim(filter.zzexp).empty())
    return std::string();
  const std::string compiled = source_.CompileQuiet(*report, filter.zzexp);
  return calc::IsFailedCompile(compiled) ? std::string() : compiled;
}

void TFilterManagerModel::Import(const std::string &fileName) {
  TFilters2 imported;
  imported.LoadFromFile(fileName);
  bool asking = true;
  for (int i = 0; i < imported.Count(); ++i) {
    TFilter2 &filter = imported.Items(i);
    // Compiled anew against this task's reports, whatever form the file holds.
    filter.hzexp = CompiledFor(filter);
    TFilterNode *existing = nullptr;
    // The nodes are gathered again for each filter, so one imported earlier from the same file
    // also counts as existing.
    for (TFilterNode *node : FilterNodes())
      if (rtl::SameText(node->Filter->name, filter.name))
        existing = node;
    if (!existing) {
      AddFilterNode(std::make_unique<TFilter2>(filter));
      continue;
    }
    if (asking) {
      bool stop = false;
      const bool replace = AskReplace && AskReplace("你确定将过滤条件:\r\n" + existing->Text +
                                                        "\r\n替换成:\r\n" + NodeText(filter),
                                                    stop);
      if (!replace)
        continue;
      // After a yes with stop set, later matches are replaced without a question. A no skips only
      // this filter, and without a handler nothing is replaced.
      asking = !stop;
    }
    existing->Filter->Assign(filter);
    existing->Text = NodeText(filter);
  }
}

// Written without compiled forms, since Import makes its own.
void TFilterManagerModel::Export(const std::string &fileName) const {
  TFilters2 exported;
  for (TFilterNode *node : ChosenFilterNodes())
    exported.Add(std::make_unique<TFilter2>(*node->Filter));
  exported.SaveToFile(fileName, false);
}

std::string TFilterManagerModel::Confirm() {
  TFilters2 &library = source_.Library();
  library.Clear();
  for (TFilterNode *node : FilterNodes()) {
    // The place in the tree decides the group, so a filter that had an empty group is saved with
    // the default group's name.
    node->Filter->group = GroupPath(node);
    library.Add(std::make_unique<TFilter2>(*node->Filter));
  }
  try {
    source_.SaveLibrary();
  } catch (const rtl::Exception &e) {
    // The library in memory already holds the new filters when saving fails; only the file was not
    // written.
    return e.Message;
  }
  return std::string();
}

std::string TFilterManagerModel::PickedCondition() const {
  std::string text;
  // The brackets keep each condition whole when joined: a and b give "(a)|(b)|", and the last sign
  // is dropped below.
  for (TFilterNode *node : ChosenFilterNodes())
    text += "(" + node->Filter->zzexp + ")" + (JoinWithAnd ? "&" : "|");
  if (!text.empty())
    text.pop_back();
  return text;
}

} // namespace analysis
