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

inline constexpr const char *BasicReportsCaption = "基本报表";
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
};

} // namespace reports
