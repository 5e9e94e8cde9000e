/*
 * Keeps a shown and a chosen bit for the reports of the task's index, and turns the user's
 * commands into edits of the index, the loaded reports, the task's groups and its history. The
 * constructor seeds the shown bits; Tree, ChosenNames and MayDeleteOrRefresh read them, and
 * toggles reach the task only when WriteBackShown runs. Group and table edits act on the task at
 * once and set HeaderChanged, and DeleteTables also writes the task file. The manager refers to
 * the task without owning it, so the task must outlive it.
 */
#include "reports/manager/report_manager.h"

#include <algorithm>

#include "analysis/filters/filter_option.h"
#include "analysis/olap/olap_definition.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/report_index.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task_files/task_report_groups.h"

namespace reports {

namespace {

// Upper-casing makes the map ignore letter case: "abc" and "ABC" share one entry, in line with the
// gbk::SameText comparisons below. Each access to flags_ has to use this key, as a raw name could
// miss its entry.
std::string ManagerKey(const std::string &name) {
  return gbk::UpperCase(name);
}

} // namespace

TReportManager::TReportManager(taskmodel::TTask &task) : task_(task) {
  const taskmodel::TReportInfos &index = task.Reports().ReportIndex();
  for (int i = 0; i < index.Count(); ++i)
    flags_[ManagerKey(index.Item(i).Name)].Shown = index.Item(i).Visible;
}

// Looks up without inserting. Null means the report has no bits, which IsShown and IsChosen both
// read as false.
const TReportManager::Flags *TReportManager::FlagsOf(const std::string &name) const {
  const auto found = flags_.find(ManagerKey(name));
  return found == flags_.end() ? nullptr : &found->second;
}

// Inserts a missing entry, which starts as shown and not chosen. SetChosen on a name without bits
// therefore also makes it count as shown.
TReportManager::Flags &TReportManager::FlagsFor(const std::string &name) {
  return flags_[ManagerKey(name)];
}

bool TReportManager::IsShown(const std::string &name) const {
  const Flags *flags = FlagsOf(name);
  return flags && flags->Shown;
}

bool TReportManager::IsChosen(const std::string &name) const {
  const Flags *flags = FlagsOf(name);
  return flags && flags->Chosen;
}

// The -1 for an unknown name lies below 2, so the "kind < 2" tests treat it like a basic report
// and leave it alone.
int TReportManager::KindOf(const std::string &name) const {
  const taskmodel::TReportInfo *info = task_.Reports().ReportIndex().Find(name);
  return info ? info->Kind : -1;
}

bool TReportManager::IsOpen(const std::string &name) const {
  return taskmodel::FileReportOf(task_, name) != nullptr;
}

std::string TReportManager::Caption(const std::string &name) const {
  const taskmodel::TReportInfo *info = task_.Reports().ReportIndex().Find(name);
  if (!info)
    return name;
  // Modes other than 1 and 2 use the name. Trim serves only the blank test; the text itself is
  // returned with its spaces.
  const std::string &text = NamingMode == 1 ? info->Alias : NamingMode == 2 ? info->Caption : name;
  return rtl::Trim(text).empty() ? name : text;
}

std::vector<TManagerGroup> TReportManager::Tree() const {
  const taskmodel::TReportInfos &index = task_.Reports().ReportIndex();
  std::vector<TManagerGroup> groups;
  // Appends one group node even when no report passes the test, so an empty user group still shows
  // and can receive tables.
  const auto fill = [&](TManagerGroup group,
                        const std::function<bool(const taskmodel::TReportInfo &)> &in) {
    // Shown reports first, in index order; hidden ones after them, and only
    // in show/hide mode.
    for (int pass = 0; pass < 2; ++pass)
      for (int i = 0; i < index.Count(); ++i) {
        const taskmodel::TReportInfo &info = index.Item(i);
        // With A shown, B hidden and C shown, pass 0 adds A and C; pass 1 adds B, and only when
        // ShowHideMode is on.
        if (in(info) && IsShown(info.Name) == (pass == 0) && (pass == 0 || ShowHideMode))
          group.Reports.push_back(info.Name);
      }
    groups.push_back(std::move(group));
  };
  if (!AnalysisOnly)
    fill({BasicReportsCaption, mgBasic, {}},
         [](const taskmodel::TReportInfo &info) { return info.Kind <= 1; });
  for (const auto &group : task_.ReportGroups)
    fill({group->Name, mgUser, {}}, [&](const taskmodel::TReportInfo &info) {
      // Dynamic tables are left out here because the last group collects them whatever their Group
      // text says; otherwise one could be listed twice.
      return info.IsStatKind() && !info.IsDynamic() && gbk::SameText(info.Group, group->Name);
    });
  fill({analysis::DynamicAnalysisGroupCaption, mgDynamic, {}},
       [](const taskmodel::TReportInfo &info) { return info.IsDynamic(); });
  return groups;
}

void TReportManager::SetChosen(const std::string &name, bool chosen) {
  FlagsFor(name).Chosen = chosen;
}

void TReportManager::ToggleShown(const std::string &name) {
  if (gbk::SameText(name, task_.UnitReportName) || gbk::SameText(name, "xxb"))
    return;
  Flags &flags = FlagsFor(name);
  flags.Shown = !flags.Shown;
}

std::vector<std::string> TReportManager::ChosenNames(const std::string &selected) const {
  std::vector<std::string> names;
  const taskmodel::TReportInfos &index = task_.Reports().ReportIndex();
  // A chosen report that has been hidden is skipped, so a batch command does not touch a table the
  // user no longer sees as shown.
  for (int i = 0; i < index.Count(); ++i)
    if (IsChosen(index.Item(i).Name) && IsShown(index.Item(i).Name))
      names.push_back(index.Item(i).Name);
  // The selection counts only when the loop found nothing, and it must still be in the index. It
  // need not be shown.
  if (names.empty() && !selected.empty() && index.Find(selected))
    names.push_back(selected);
  return names;
}

bool TReportManager::MayDeleteOrRefresh(const std::string &selected) const {
  if (ShowHideMode)
    return false;
  const std::vector<std::string> names = ChosenNames(selected);
  // One basic report bars the whole batch: kinds 2, 4 and 1 give false, although 2 and 4 alone
  // would pass.
  for (const std::string &name : names)
    if (KindOf(name) < 2)
      return false;
  return !names.empty();
}

std::string TReportManager::NewGroup() {
  std::string name = taskmodel::DefaultReportGroupName;
  const auto taken = [&](const std::string &candidate) {
    for (const auto &group : task_.ReportGroups)
      if (gbk::SameText(group->Name, candidate))
        return true;
    return false;
  };
  // The plain default name is tried first, then numbers from 1. If the default and default1 both
  // exist, the result is default2.
  for (int n = 1; taken(name); ++n)
    name = std::string(taskmodel::DefaultReportGroupName) + std::to_string(n);
  auto group = std::make_unique<taskmodel::TRpfGroup>(name);
  group->Task = &task_;
  task_.ReportGroups.push_back(std::move(group));
  task_.HeaderChanged = true;
  return name;
}

void TReportManager::SetGroupOf(const std::string &name, const std::string &group) {
  if (taskmodel::TReportInfo *info = task_.Reports().ReportIndex().Find(name))
    info->Group = group;
  // A loaded report holds its own copy of the group name, so it must change together with the
  // index entry. The task's HeaderChanged is left to the callers.
  if (taskmodel::TReport *report = taskmodel::FileReportOf(task_, name)) {
    report->Groupname = group;
    report->DefinitionChanged = true;
  }
}

std::string TReportManager::RenameGroup(const std::string &oldName, const std::string &newName) {
  const std::string name = rtl::Trim(newName);
  if (name.empty() || name == oldName)
    return {};
  taskmodel::TRpfGroup *renamed = nullptr;
  for (const auto &group : task_.ReportGroups) {
    // The second test lets a group change only its letter case: "abc" to "ABC" matches itself, not
    // another group. The loop finishes before anything is edited, so a refusal leaves the task
    // untouched.
    if (gbk::SameText(group->Name, name) && !gbk::SameText(group->Name, oldName))
      return "改组已存在!";
    if (group->Name == oldName)
      renamed = group.get();
  }
  if (!renamed)
    return {};
  taskmodel::TReportInfos &index = task_.Reports().ReportIndex();
  // Tables belong to a group by name alone. Without moving the entries to the new name, Tree would
  // no longer list them under the renamed group.
  for (taskmodel::TReportInfo *info : index.EntriesOfGroup(oldName))
    SetGroupOf(info->Name, name);
  renamed->Name = name;
  task_.HeaderChanged = true;
  return {};
}

std::string TReportManager::DeleteGroup(const std::string &name) {
  if (!task_.Reports().ReportIndex().EntriesOfGroup(name).empty())
    return "\"" + name + "\"内至少有一张报表,不能删除!";
  for (auto it = task_.ReportGroups.begin(); it != task_.ReportGroups.end(); ++it)
    if ((*it)->Name == name) {
      // Erasing invalidates the iterator, so the loop must stop here.
      task_.ReportGroups.erase(it);
      task_.HeaderChanged = true;
      break;
    }
  return {};
}

void TReportManager::MoveTables(const std::vector<std::string> &names, const std::string &group) {
  for (const std::string &name : names) {
    const int kind = KindOf(name);
    // Basic reports, dynamic tables (7) and unknown names (-1) fall outside the range and are
    // passed over silently; the other names still move.
    if (kind >= 2 && kind <= 6) {
      SetGroupOf(name, group);
      task_.HeaderChanged = true;
    }
  }
}

std::string
TReportManager::DeleteTables(const std::vector<std::string> &names,
                             const std::function<void(taskmodel::TReport &)> &deleteOpen) {
  // Refused before the first change, so a read-only login leaves index, flags and task file as
  // they were.
  if (task_.IsReadonlyLogin())
    return ReadOnlyDeleteText;
  taskmodel::TReportInfos &index = task_.Reports().ReportIndex();
  for (const std::string &name : names) {
    if (KindOf(name) < 2)
      continue;
    // The kind comes from the index, so it must be read before index.Remove below. A dynamic table
    // is deleted through its analysis object, and deleteOpen runs only if that call hands back a
    // report.
    if (KindOf(name) == taskmodel::DynamicAnalysisKind) {
      analysis::TdynamicAnalyseObjs &objects = analysis::TaskDynamicAnalyses(task_);
      const int at = objects.IndexOfName(name);
      if (at >= 0)
        if (taskmodel::TReport *built = analysis::DeleteDynamicAnalyse(objects.ObjAt(at), task_))
          deleteOpen(*built);
    } else if (taskmodel::TReport *report = taskmodel::FileReportOf(task_, name)) {
      deleteOpen(*report);
    } else {
      // Listed but never opened: the task file must not name it again.
      const int listed = task_.OtherReports.IndexOf(name);
      if (listed >= 0)
        task_.OtherReports.Delete(listed);
    }
    index.Remove(name);
    // Dropping the bits keeps a later report of the same name from inheriting the chosen mark.
    flags_.erase(ManagerKey(name));
    task_.HeaderChanged = true;
  }
  // Written once after the loop, so the file reflects the whole batch.
  task_.WriteTaskFile();
  return {};
}

void TReportManager::WriteBackShown() {
  taskmodel::TReportInfos &index = task_.Reports().ReportIndex();
  for (int i = 0; i < index.Count(); ++i) {
    taskmodel::TReportInfo &info = index.Item(i);
    info.Visible = IsShown(info.Name);
    if (info.IsDynamic())
      continue;
    taskmodel::TReport *report = taskmodel::FileReportOf(task_, info.Name);
    // The comparison keeps reports whose visibility did not change from being marked as changed.
    // Dynamic tables get only their index entry updated.
    if (report && report->IsVisible != info.Visible) {
      report->IsVisible = info.Visible;
      report->DefinitionChanged = true;
    }
  }
}

std::string TReportManager::HistoryGroupOf(const std::string &name) const {
  const taskmodel::TReportInfo *info = task_.Reports().ReportIndex().Find(name);
  // The group is the one the index holds now, not the one at the time of the opening. Reports with
  // a blank group or no index entry fall under the general analysis caption.
  return info && !rtl::Trim(info->Group).empty() ? info->Group : taskmodel::AnalysisGroupCaption;
}

std::vector<THistoryEntry> TReportManager::HistoryTree() {
  taskmodel::TReportHistories &history = task_.Reports().ReportHistory();
  // The oldest openings beyond the shown ones go; the history's own limit
  // stays as it was.
  if (history.Count() > kHistoryShown) {
    // Lowering the limit is what trims the list. With 25 openings, setting it to 20 drops five,
    // and the old limit is then restored. This changes the task's real history, not just the
    // returned tree.
    const int limit = history.MaxItems();
    history.SetMaxItems(kHistoryShown);
    history.SetMaxItems(limit);
  }
  std::vector<THistoryEntry> entries;
  for (int i = 0; i < history.Count(); ++i) {
    const taskmodel::TReportHistory &item = history.Item(i);
    // An opening whose reports were all deleted is no longer shown.
    if (item.NameCount() == 0)
      continue;
    THistoryEntry entry{rtl::DateTimeToStr(item.Time()), {}};
    for (int n = 0; n < item.NameCount(); ++n) {
      const std::string &name = item.NameAt(n);
      const std::string group = HistoryGroupOf(name);
      auto found =
          std::find_if(entry.Groups.begin(), entry.Groups.end(),
                       [&](const THistoryGroup &g) { return gbk::SameText(g.Caption, group); });
      // Groups appear in order of first use: reports a, b, c in groups G, H, G give G with a and
      // c, then H with b. The insert result replaces `found`, since insertion can invalidate
      // iterators.
      if (found == entry.Groups.end())
        found = entry.Groups.insert(entry.Groups.end(), THistoryGroup{group, {}});
      found->Reports.push_back(name);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

void TReportManager::RemoveFromHistory(const std::string &timeText,
                                       const std::function<bool(const std::string &)> &which) {
  taskmodel::TReportHistories &history = task_.Reports().ReportHistory();
  for (int i = 0; i < history.Count(); ++i) {
    taskmodel::TReportHistory &item = history.Item(i);
    if (!timeText.empty() && rtl::DateTimeToStr(item.Time()) != timeText)
      continue;
    // Names are collected first and removed afterwards, because removing during the index loop
    // would shift later names and skip some.
    std::vector<std::string> names;
    for (int n = 0; n < item.NameCount(); ++n)
      if (which(item.NameAt(n)))
        names.push_back(item.NameAt(n));
    for (const std::string &name : names)
      item.RemoveName(name);
  }
}

void TReportManager::DeleteHistoryEntry(const std::string &timeText) {
  taskmodel::TReportHistories &history = task_.Reports().ReportHistory();
  // Runs backwards so that a deletion does not shift entries still to be visited. Openings whose
  // times give the same text all go.
  for (int i = history.Count() - 1; i >= 0; --i)
    if (rtl::DateTimeToStr(history.Item(i).Time()) == timeText)
      history.Delete(i);
}

void TReportManager::ClearHistory() {
  task_.Reports().ReportHistory().Clear();
}

void TReportManager::DeleteHistoryGroup(const std::string &timeText, const std::string &group) {
  // Uses the same group lookup as HistoryTree, so the reports removed are those the tree shows
  // under that caption.
  RemoveFromHistory(timeText, [&](const std::string &name) {
    return gbk::SameText(HistoryGroupOf(name), group);
  });
}

void TReportManager::DeleteHistoryReport(const std::string &timeText, const std::string &name) {
  RemoveFromHistory(timeText, [&](const std::string &n) { return gbk::SameText(n, name); });
}

std::vector<TManagerProperty> TReportManager::Properties(const std::string &name) const {
  const taskmodel::TReportInfo *info = task_.Reports().ReportIndex().Find(name);
  if (!info || !info->IsStatKind() || info->IsDynamic() || info->Kind == taskmodel::rkView)
    return {};
  bool inUserGroup = false;
  for (const auto &group : task_.ReportGroups)
    inUserGroup = inUserGroup || gbk::SameText(group->Name, info->Group);
  if (!inUserGroup)
    return {};
  std::vector<TManagerProperty> rows = {{"报表名", info->Name},
                                        {"报表类型", taskmodel::ReportKindCaption(info->Kind)}};
  taskmodel::TReport *report = taskmodel::FileReportOf(task_, name);
  rows.push_back({"是否装载", report ? "已装载" : "未装载"});
  // Stays null for an unloaded table, one without an analysis object, or one whose option is of
  // another type; the grid then ends after the three basic rows.
  const auto *option =
      report && report->AnalyseObj
          ? dynamic_cast<const analysis::TFilterOption *>(report->AnalyseObj->FilterOption())
          : nullptr;
  if (!option)
    return rows;
  rows.push_back({"报表期设置", option->BbqOptionText(analysis::PeriodEnvOf(task_))});
  rows.push_back({"过滤条件", option->FilterText()});
  rows.push_back({"作用范围", option->RangeText()});
  rows.push_back({"报表户类型", option->UnitTypeText()});
  const auto *list = dynamic_cast<const taskmodel::TanalyseListObj *>(report->AnalyseObj.get());
  const taskmodel::TReport *source =
      list && !list->PlanarRpf.empty() ? taskmodel::FileReportOf(task_, list->PlanarRpf) : nullptr;
  // The source rows need a list analysis that names a planar report which is itself loaded;
  // otherwise they are left out.
  if (source && source->Kind == taskmodel::rkPlanar) {
    rows.push_back({"来自变长表", source->Name + "(" + source->Alias + ")"});
    rows.push_back({"变长表数据选择", option->PlanarText()});
  }
  return rows;
}

} // namespace reports
