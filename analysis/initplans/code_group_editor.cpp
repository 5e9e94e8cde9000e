/*
 * Turns a report's code-group cells and an optional stored plan into editable choices, and writes
 * those choices back into a plan. The constructor builds Cells, and Cell is an index into that
 * list; Codes(), CheckInput() and SaveTo() work from whatever the public fields hold when they are
 * called. The task object answers the two questions that need the calculation side: which group a
 * name stands for, and what a filter compiles to. SaveTo() runs CheckInput() itself, so a plan is
 * either written as a whole or left as it was.
 */
#include "analysis/initplans/code_group_editor.h"

#include "calc/task/task_calc.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/codes/code_group.h"
#include "taskmodel/reports/report.h"

namespace analysis {

TCodeGroupEditModel::TCodeGroupEditModel(calc::TTaskCalc &calc, taskmodel::TReport &report,
                                         const TinitplaDataPlan_CODEGROUP *plan)
    : TCodeGroupEditModel(CalcPlanEditTask(calc), report, plan) {}

TCodeGroupEditModel::TCodeGroupEditModel(std::unique_ptr<IPlanEditTask> task,
                                         taskmodel::TReport &report,
                                         const TinitplaDataPlan_CODEGROUP *plan)
    : task_(std::move(task)), report_(report) {
  for (const taskmodel::TDataCell *data : report.DataCells) {
    const auto *main = dynamic_cast<const taskmodel::TMainCell *>(data->Owner);
    const std::string group = rtl::Trim(data->CodeName);
    if (!main || group.empty())
      continue;
    Cells.push_back({data->Id, main->CellName(), group,
                     group + "(" + main->CellName() + "):" + data->DetailName});
    // Skipped cells make Cells shorter than DataCells, so the index comes from the size after the
    // push. If the key code cell is not among the entries, Cell stays 0, the first entry.
    if (main == report.KeyCodeCell)
      Cell = static_cast<int>(Cells.size()) - 1;
  }
  // Thrown before the plan is looked at, so it holds for new and existing plans alike.
  if (Cells.empty())
    throw rtl::Exception(NoCodeGroupCellsText);
  if (!plan)
    return;
  // A negative CellId also gives nullptr here and ends in the exception below.
  const taskmodel::TDataCell *own = plan->CodeCell(report);
  if (!own)
    throw rtl::Exception("找不到id=" + std::to_string(plan->CellId) + "对应的表元!");
  for (std::size_t i = 0; i < Cells.size(); ++i)
    if (Cells[i].Id == own->Id)
      Cell = static_cast<int>(i);
  SltByExp = plan->SltByExp;
  Filter = plan->Filter;
  LeafOnly = plan->LeafOnly;
  Chosen = plan->Codes;
  Occasions.LoadFrom(*plan);
}

const taskmodel::TCode *TCodeGroupEditModel::GroupOf(int cell) const {
  // Cell is a public field, so its range is checked here; Codes() turns the nullptr into an empty
  // list.
  if (cell < 0 || cell >= static_cast<int>(Cells.size()))
    return nullptr;
  return task_->CodeGroup(report_, Cells[static_cast<std::size_t>(cell)].Group);
}

std::vector<TCodeGroupEditModel::TCodeItem> TCodeGroupEditModel::Codes() const {
  std::vector<TCodeItem> items;
  const taskmodel::TCode *group = GroupOf(Cell);
  if (!group)
    return items;
  const std::string &cell = Cells[static_cast<std::size_t>(Cell)].Cell;
  // Maps a group index to an item index, -1 for codes left out. If code 0 fails the condition and
  // code 1 is its child, itemOf[0] stays -1 and code 1 is listed at the top. A parent has to
  // precede its children in the group for the link to be found.
  std::vector<int> itemOf(static_cast<std::size_t>(group->CodeCount()), -1);
  for (int i = 0; i < group->CodeCount(); ++i) {
    const std::string code = group->CodeAt(i);
    if (!group->MatchesGroupCondition(code, report_.Name, false, cell))
      continue;
    const int parent = group->ParentIndex(i);
    itemOf[static_cast<std::size_t>(i)] = static_cast<int>(items.size());
    items.push_back({code, code + " " + group->FieldAt(i, 0),
                     parent >= 0 ? itemOf[static_cast<std::size_t>(parent)] : -1});
  }
  return items;
}

std::string TCodeGroupEditModel::CheckInput() const {
  if (Cell < 0 || Cell >= static_cast<int>(Cells.size()))
    return NoCellChosenText;
  if (SltByExp && !rtl::Trim(Filter).empty()) {
    // The code is a quoted constant when the plan runs; a stand-in checks
    // the form here.
    const std::string compiled =
        task_->CompileQuiet(report_, ReplaceCodeWord(Filter, "\"@code\""), "过滤条件");
    // The blank test comes first, so compiled[0] is read only when there is a character to read.
    if (rtl::Trim(compiled).empty() || compiled[0] != 'L')
      return BadCodeFilterText;
  }
  if (!Occasions.Any())
    return NoOccasionText;
  if (!SltByExp && Chosen.empty())
    return NoCodeChosenText;
  return std::string();
}

void TCodeGroupEditModel::SaveTo(TinitplaDataPlan_CODEGROUP &plan) const {
  if (!CheckInput().empty())
    return;
  plan.CellId = Cells[static_cast<std::size_t>(Cell)].Id;
  plan.SltByExp = SltByExp;
  plan.LeafOnly = LeafOnly;
  Occasions.SaveTo(plan);
  // The filter is kept even when codes are chosen by hand, whereas the chosen codes are dropped
  // when the filter decides.
  plan.Filter = rtl::Trim(Filter);
  plan.Codes = SltByExp ? std::vector<std::string>() : Chosen;
  // The plan keeps a bare pointer, so the report must live as long as the plan may describe
  // itself.
  plan.Report = &report_;
}

} // namespace analysis
