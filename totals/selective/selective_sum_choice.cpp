/*
 * Collects what a selective run needs before it starts. SelectiveSumStartOf takes a snapshot of
 * the task, TSelectiveSumChoice derives its editable fields from it, and Option turns them into
 * the option for TSelectiveSum once Refusal returns empty. Checked runs parallel to the snapshot's
 * ReportNames, so the two keep the same length.
 */
#include "totals/selective/selective_sum_choice.h"

#include <algorithm>

#include "platform/rtl/text_case.h"
#include "sheet/model/sheet/sheet_model.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "totals/sums/unit_tree_sum.h"

namespace totals {

TSelectiveSumStart SelectiveSumStartOf(taskmodel::TTask &task, const std::string &currentName,
                                       int selectedCount) {
  TSelectiveSumStart start;
  const taskmodel::TTaskContext &c = task.Context();
  for (int i = 0; i < task.BbqList.Count(); ++i)
    start.PeriodCaptions.push_back(c.BbqCaption(task.BbqList[i]));
  // A current period missing from the list gives -1, which becomes the first period.
  start.CurrentPeriod = std::max(0, task.BbqList.IndexOf(c.CurrentBbq));
  for (taskmodel::TReport *report : TaskDataReports(task)) {
    if (!report->IsAutoSum)
      continue;
    start.ReportNames.push_back(report->Name);
    start.ReportLabels.push_back(report->Name + "(" + report->TitleByMode(2) + ")");
  }
  start.CurrentIsSummary = c.CurrentBtype == SummaryType;
  start.SelectedCount = selectedCount;
  start.OwnCode = task.RegInfo.UserId;
  if (!start.CurrentIsSummary && selectedCount < 2) {
    start.DefaultCode = task.RegInfo.UserId;
    start.DefaultName = task.RegInfo.UserName;
  } else {
    start.DefaultCode = c.CurrentUnitId;
    start.DefaultName = currentName;
  }
  return start;
}

TSelectiveSumChoice::TSelectiveSumChoice(TSelectiveSumStart start) : start_(std::move(start)) {
  OnlySelected = start_.SelectedCount >= 2;
  StartPeriod = EndPeriod = start_.CurrentPeriod;
  Checked.assign(start_.ReportNames.size(), true);
  UnitName = start_.DefaultName;
}

// On a base unit with two or more chosen, the constructor turns OnlySelected on and this returns
// false, so the choice is fixed on.
bool TSelectiveSumChoice::OnlySelectedEnabled() const {
  return start_.CurrentIsSummary && start_.SelectedCount >= 2;
}

std::string TSelectiveSumChoice::UnitsCaption() const {
  return OnlySelected
             ? SelectiveOnlyChosenText
             : sheet::model::FillPlaceholders(SelectiveBelowUnitText, {start_.DefaultName});
}

void TSelectiveSumChoice::CheckAll(bool on) {
  Checked.assign(Checked.size(), on);
}

std::string TSelectiveSumChoice::Refusal() const {
  if (RangeEnabled() && StartPeriod > EndPeriod)
    return SelectivePeriodOrderText;
  // One checked report is enough. An empty list gets its own text, since checking boxes could not
  // help there.
  for (bool on : Checked)
    if (on)
      return {};
  return Checked.empty() ? SelectiveNoSumReportText : SelectiveNoReportText;
}

TSelectiveSumOption TSelectiveSumChoice::Option() const {
  TSelectiveSumOption option;
  option.OnlySelected = OnlySelected;
  // Both ends take the current period, so Run passes over the chosen units once. Filter stays
  // empty even if text was typed.
  if (OnlySelected) {
    option.UnitCode = start_.OwnCode;
    option.StartPeriod = option.EndPeriod = start_.CurrentPeriod;
  } else {
    option.UnitCode = start_.DefaultCode;
    option.StartPeriod = StartPeriod;
    option.EndPeriod = EndPeriod;
    option.Filter = rtl::Trim(Filter);
  }
  // With A, B and C listed and B unchecked, the text becomes "A;C", the form Run splits again.
  for (std::size_t i = 0; i < Checked.size(); ++i)
    if (Checked[i])
      option.Reports += (option.Reports.empty() ? "" : ";") + start_.ReportNames[i];
  option.UnitName = rtl::Trim(UnitName);
  return option;
}

// The code is tested first, so with both blank the message is about the code.
std::string SaveSelectiveRefusal(const std::string &code, const std::string &name) {
  if (rtl::Trim(code).empty())
    return SaveSelectiveNoCodeText;
  if (rtl::Trim(name).empty())
    return SaveSelectiveNoNameText;
  return {};
}

} // namespace totals
