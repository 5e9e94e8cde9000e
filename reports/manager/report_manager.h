// The rules of the report manager ("报表管理"): the reports of the task's
// report index in groups ("基本报表", the task's groups, "动态分析表"),
// which of them the workbook shows and which are chosen for a batch
// command, group editing, moving and deleting analysis tables. No display:
// the window (manage_rpf_form.h) shows the tree and forwards clicks.
//
// Life cycle: made over an open task, the shown bits start from the index
// entries' visible flags and go back to the index and the reports only by
// WriteBackShown (the window's close).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace taskmodel {
class TReport;
class TTask;
} // namespace taskmodel

namespace reports {

// Kinds of group nodes; only user groups are renamed, deleted or receive
// moved tables.
enum TManagerGroupKind : int { mgBasic = 0, mgUser = 1, mgDynamic = 8 };

struct TManagerGroup {
  std::string Caption;
  int Kind = mgBasic;
  std::vector<std::string> Reports; // index names
};

// The history tree: per opening of the task (its time as text), the
// reports opened then, in groups.
struct THistoryGroup {
  std::string Caption;
  std::vector<std::string> Reports;
};
struct THistoryEntry {
  std::string TimeText;
  std::vector<THistoryGroup> Groups;
};

// A read-only row of the property grid.
struct TManagerProperty {
  std::string Name, Value;
};

inline constexpr const char *BasicReportsCaption = "基本报表";
inline constexpr const char *HistoryRootCaption = "历史记录";
// The history tree keeps this many openings; older ones are dropped.
inline constexpr int kHistoryShown = 20;
inline constexpr const char *ReadOnlyDeleteText = "只读用户，不允许删除报表！";
inline constexpr const char *DeleteTablesQuestion = "您确实要删除所选择的分析表吗?";

class TReportManager {
public:
  explicit TReportManager(taskmodel::TTask &task);

  // 0 name ("代号"), 1 alias ("简称"), 2 detail name ("详细名称").
  int NamingMode = 1;
  // Show/hide mode lists hidden reports too and toggles the shown bits.
  bool ShowHideMode = false;
  // The refresh form lists the analysis tables only.
  bool AnalysisOnly = false;

  std::vector<TManagerGroup> Tree() const;
  // The caption of a report in the naming mode; the name when that is blank.
  std::string Caption(const std::string &name) const;
  bool IsShown(const std::string &name) const;
  bool IsChosen(const std::string &name) const;
  // The index kind of the report (7 for a dynamic table); -1 when unknown.
  int KindOf(const std::string &name) const;
  // Whether the report is loaded in the task (its sheet can show at once).
  bool IsOpen(const std::string &name) const;
  void SetChosen(const std::string &name, bool chosen);
  // Toggles the shown bit; the unit-list report stays shown.
  void ToggleShown(const std::string &name);
  // Every chosen report that is shown; else the selected one (when given).
  std::vector<std::string> ChosenNames(const std::string &selected) const;
  // "删除" and "刷新": tables chosen and all of them analysis tables.
  bool MayDeleteOrRefresh(const std::string &selected) const;

  // Groups. Each returns the refusal to show, empty when done.
  std::string NewGroup(); // the new group's name
  std::string RenameGroup(const std::string &oldName, const std::string &newName);
  std::string DeleteGroup(const std::string &name);
  // Moves the analysis tables (kinds 2 to 6) among the names to the group.
  void MoveTables(const std::vector<std::string> &names, const std::string &group);
  // Deletes the analysis tables among the names: open ones through
  // deleteOpen (the workbook's, which also removes their files), then
  // their index entries; the task file is written. Refused for a
  // read-only login (ReadOnlyDeleteText).
  std::string DeleteTables(const std::vector<std::string> &names,
                           const std::function<void(taskmodel::TReport &)> &deleteOpen);

  // The shown bits go to the index entries and to the open reports (a
  // change marks a report's definition changed).
  void WriteBackShown();

  // The report history's openings that still hold reports, the oldest
  // beyond kHistoryShown dropped first (so this opening's stays).
  std::vector<THistoryEntry> HistoryTree();
  // "删除历史记录": the openings of that time text leave the history.
  void DeleteHistoryEntry(const std::string &timeText);
  // "清空历史记录": every opening leaves the history.
  void ClearHistory();
  // "删除该组" and "删除该项": the reports of the group, or the one report,
  // leave the opening of that time text.
  void DeleteHistoryGroup(const std::string &timeText, const std::string &group);
  void DeleteHistoryReport(const std::string &timeText, const std::string &name);

  // The property grid of a table in a user group (not a view table):
  // name, kind, whether open, and an open table's analysis option.
  // Empty for other reports.
  std::vector<TManagerProperty> Properties(const std::string &name) const;

private:
  taskmodel::TTask &task_;
  struct Flags {
    bool Shown = true;
    bool Chosen = false;
  };
  std::map<std::string, Flags> flags_; // by upper-cased name
  const Flags *FlagsOf(const std::string &name) const;
  Flags &FlagsFor(const std::string &name);
  void SetGroupOf(const std::string &name, const std::string &group);
  // The group a history entry's report shows under.
  std::string HistoryGroupOf(const std::string &name) const;
  // Takes the reports `which` picks out of the openings of that time text
  // (every opening when it is empty). An opening left without reports is
  // no longer shown, and the history's limit drops it in time.
  void RemoveFromHistory(const std::string &timeText,
                         const std::function<bool(const std::string &)> &which);
};

} // namespace reports
