// The choices of selective totals before a run ("选择汇总"), without a
// window: the periods, the reports with the totals flag, the filter, and
// whether only the units chosen in the unit list are added. The window
// (selective_sum_form.h) shows and edits one of these.
//
// Rules: "只作用于选择的报表户" starts on when two or more units are chosen
// and can be changed only on a summary unit with two or more chosen; while
// it is on, the filter and the periods do not apply (the current period
// and no filter are taken) and the result is shown for the own unit.
#pragma once

#include <string>
#include <vector>

#include "totals/selective/selective_sum.h"

namespace taskmodel {
class TTask;
}

namespace totals {

inline constexpr const char *SelectiveSumCaption = "选择汇总";
inline constexpr const char *SelectiveOnlyChosenText = "汇总选择的报表户";
inline constexpr const char *SelectiveBelowUnitText = "选择汇总--\"%s\"以下的报表户";
inline constexpr const char *SaveSelectiveSumCaption = "保存选择汇总结果";
inline constexpr const char *SaveSelectiveNoCodeText = "用户代码必须填写！";
inline constexpr const char *SaveSelectiveNoNameText = "用户名称必须填写！";

// What the choice starts from.
struct TSelectiveSumStart {
  std::vector<std::string> PeriodCaptions; // the task's periods, in order
  int CurrentPeriod = 0;
  std::vector<std::string> ReportNames;  // data reports with the totals flag
  std::vector<std::string> ReportLabels; // "name(display name)"
  bool CurrentIsSummary = false;
  int SelectedCount = 0;
  std::string OwnCode;
  // The unit the result is shown for when the choice is not of chosen
  // units: the own unit on a base unit with fewer than two chosen, else
  // the current unit.
  std::string DefaultCode, DefaultName;
};

// The start for the task's current unit (its name as the sheet shows it)
// with `selectedCount` units chosen in the list.
TSelectiveSumStart SelectiveSumStartOf(taskmodel::TTask &task, const std::string &currentName,
                                       int selectedCount);

class TSelectiveSumChoice {
public:
  explicit TSelectiveSumChoice(TSelectiveSumStart start);

  const TSelectiveSumStart &Start() const { return start_; }
  bool OnlySelectedEnabled() const;
  // The caption over the unit choice.
  std::string UnitsCaption() const;
  // The filter and the periods apply.
  bool RangeEnabled() const { return !OnlySelected; }
  void CheckAll(bool on);
  // Why "确定" is refused (the filter aside, which the compiler judges);
  // empty when accepted.
  std::string Refusal() const;
  // The option of the run; the chosen units are the caller's to add.
  TSelectiveSumOption Option() const;

  bool OnlySelected = false;
  std::string Filter;
  int StartPeriod = 0;
  int EndPeriod = 0;
  std::vector<bool> Checked; // by ReportNames
  std::string UnitName;

private:
  TSelectiveSumStart start_;
};

// Why the save of a result under `code` and `name` is refused; empty when
// accepted.
std::string SaveSelectiveRefusal(const std::string &code, const std::string &name);

} // namespace totals
