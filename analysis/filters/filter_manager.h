// The rules of the filter manager and of the condition editor, without a
// window: the tree of groups and filters the manager shows, what each of
// its buttons does to it, the checks of the editor, and what confirming
// writes. The windows (analysis/forms) only show these models and forward.
//
// The manager works on copies: the task's library changes only when the
// manager is confirmed, and is then replaced by the tree's filters in tree
// order and written to the filter file.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/filters/filter_library.h"

namespace calc {
class TTaskCalc;
}
namespace taskmodel {
class TReport;
class TTask;
} // namespace taskmodel

namespace analysis {

inline constexpr const char *FilterManagerCaption = "过滤条件管理器";
inline constexpr const char *FilterEditorCaption = "过滤条件";
inline constexpr const char *DefaultFilterGroup = "默认分组";
inline constexpr const char *FilterNameEmptyText = "过滤条件名称不能为空!";
inline constexpr const char *FilterConditionEmptyText = "过滤条件公式不能为空!";
inline constexpr const char *FilterNameTakenText = "过滤条件名重复:%s!";
inline constexpr const char *FilterReportInvalidText = "过滤条件所属报表不合法!";
inline constexpr const char *FilterPickReportText = "请先选择合法所属报表!";
inline constexpr const char *FilterDeleteQuestion = "您确定删除选择的过滤条件吗?";
inline constexpr const char *FilterClearQuestion = "您确定清空所有的过滤条件吗?";
inline constexpr const char *FilterReplaceCaption = "你确定吗?";
inline constexpr const char *FilterReplaceCheckText = "不在询问，覆盖所有";
inline constexpr const char *FilterFileMask = "txt(文本文件)|*.txt";
inline constexpr const char *UnitListOwnerText = "任务基本表";
inline constexpr const char *PlanarOwnerText = "变长表";

// A group node (no filter) or a filter node (owning its copy).
struct TFilterNode {
  std::string Text;
  bool Checked = false;
  std::unique_ptr<TFilter2> Filter;
  TFilterNode *Parent = nullptr;
  std::vector<std::unique_ptr<TFilterNode>> Children;
  bool IsGroup() const { return !Filter; }
};

// The reports a filter may belong to: the unit-list report and the
// variable-length tables, in the task's order, with their captions.
struct TFilterOwner {
  std::string Name;
  std::string Caption;
  taskmodel::TReport *Report = nullptr;
};
std::vector<TFilterOwner> FilterOwners(taskmodel::TTask &task);
// The entry of one report: the unit list, or a variable-length table
// captioned with its name and title.
TFilterOwner FilterOwnerOf(taskmodel::TReport &report, bool unitList);

// What the manager and the condition editor need of the task whose
// library they edit: its owner reports, its reports by name, a quiet
// compile and the library with its writing. The runtime's task is one
// (TTaskFilterSource); the design program gives its open task.
class IFilterSource {
public:
  virtual ~IFilterSource() = default;
  virtual std::vector<TFilterOwner> Owners() = 0;
  // nullptr when the task has no report of that name.
  virtual taskmodel::TReport *ReportNamed(const std::string &name) = 0;
  virtual taskmodel::TReport *UnitReport() = 0;
  // The compiled form, or a failed one (calc::IsFailedCompile) without a
  // message.
  virtual std::string CompileQuiet(taskmodel::TReport &report, const std::string &text) = 0;
  virtual TFilters2 &Library() = 0;
  // Keeps the replaced library where the task keeps it; raises
  // rtl::Exception when that fails.
  virtual void SaveLibrary() = 0;
};

class TTaskFilterSource : public IFilterSource {
public:
  TTaskFilterSource(taskmodel::TTask &task, calc::TTaskCalc &calc) : task_(task), calc_(calc) {}
  std::vector<TFilterOwner> Owners() override { return FilterOwners(task_); }
  taskmodel::TReport *ReportNamed(const std::string &name) override;
  taskmodel::TReport *UnitReport() override;
  std::string CompileQuiet(taskmodel::TReport &report, const std::string &text) override;
  TFilters2 &Library() override;
  void SaveLibrary() override;

private:
  taskmodel::TTask &task_;
  calc::TTaskCalc &calc_;
};

// The condition editor's boxes and checks.
class TFilterConditionModel {
public:
  TFilterConditionModel(IFilterSource &source, TFilter2 &filter);
  TFilterConditionModel(taskmodel::TTask &task, calc::TTaskCalc &calc, TFilter2 &filter);

  const std::vector<TFilterOwner> &Owners() const { return owners_; }
  std::string Name, Condition, Group;
  // Index into Owners(); -1 with OwnerText holding a name no report has.
  int Owner = -1;
  std::string OwnerText;
  // Raises the message when another filter carries the name.
  std::function<void(const TFilter2 &filter, const std::string &name)> NameCheck;

  // "确定": empty when every check passed and the filter holds the values;
  // otherwise the message for the error box, and the filter unchanged.
  std::string Accept();

private:
  void TakeFilter();

  std::unique_ptr<TTaskFilterSource> own_; // over a runtime task
  IFilterSource &source_;
  TFilter2 &filter_;
  std::vector<TFilterOwner> owners_;
};

class TFilterManagerModel {
public:
  enum TMode { fmManage = 0, fmPick = 1 };
  TFilterManagerModel(IFilterSource &source, TMode mode = fmManage);
  TFilterManagerModel(taskmodel::TTask &task, calc::TTaskCalc &calc, TMode mode = fmManage);

  TMode Mode() const { return mode_; }
  IFilterSource &Source() const { return source_; }
  const std::vector<std::unique_ptr<TFilterNode>> &Roots() const { return roots_; }
  TFilterNode *Selected = nullptr;
  // Pick mode: "与" (true) or "或".
  bool JoinWithAnd = true;

  // The dialogs the buttons open; without them the button does nothing.
  // Edit gets the filter, whether it is new, and the name check; true when
  // the editor was closed with "确定".
  std::function<bool(TFilter2 &filter, bool isNew,
                     const std::function<void(const TFilter2 &, const std::string &)> &check)>
      EditFilter;
  std::function<bool(const std::string &question)> AskYesNo;
  // The replace question: true for "确定"; `stopAsking` is the check box.
  std::function<bool(const std::string &question, bool &stopAsking)> AskReplace;

  std::string NodeText(const TFilter2 &filter) const;
  std::string GroupPath(const TFilterNode *node) const;
  // Filter nodes in tree order.
  std::vector<TFilterNode *> FilterNodes() const;
  // Raises FilterNameTakenText when a filter node other than `filter`'s
  // carries the name, ignoring case.
  void CheckName(const TFilter2 &filter, const std::string &name) const;

  void Add();
  void Edit();
  void Delete();
  void ClearAll();
  void ClearInvalid();
  void CheckAll(bool checked);
  void Import(const std::string &fileName);
  void Export(const std::string &fileName) const;
  // Replaces the task's library with the tree's filters and writes the
  // filter file; the message of a failure (the library is replaced then).
  std::string Confirm();
  // Pick mode: the chosen conditions joined with "&" or "|".
  std::string PickedCondition() const;

private:
  TFilterManagerModel(std::unique_ptr<TTaskFilterSource> own, TMode mode);
  void TakeLibrary();
  TFilterNode &AddFilterNode(std::unique_ptr<TFilter2> filter);
  TFilterNode &GroupNode(const std::string &path);
  void RemoveNode(TFilterNode *node);
  std::vector<TFilterNode *> ChosenFilterNodes() const;
  std::string CompiledFor(const TFilter2 &filter) const;

  std::unique_ptr<TTaskFilterSource> own_; // over a runtime task
  IFilterSource &source_;
  TMode mode_;
  std::vector<std::unique_ptr<TFilterNode>> roots_;
};

} // namespace analysis
