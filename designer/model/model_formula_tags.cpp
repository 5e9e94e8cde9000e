#include "designer/model/model_formula_tags.h"

#include "calc/compiler/formula_rewrite.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "taskmodel/cells/data_cell.h"

namespace designer::model {

namespace {

// Most formulas carry no tag: those are passed over without a copy.
void Follow(const taskmodel::TReport &report, const std::string &title, std::string &text,
            std::vector<std::string> &lost) {
  if (text.find(calc::kCellIdTag) == std::string::npos)
    return;
  std::string moved = calc::RetagCellRefs(report, text, title, lost);
  if (moved != text)
    text = std::move(moved);
}

void FollowExtra(const taskmodel::TReport &report, const std::string &title,
                 taskmodel::TDataCell &def, std::string taskmodel::TDataCellExtras::*field,
                 std::vector<std::string> &lost) {
  if (!def.Exts)
    return;
  std::string text = def.Extras().*field;
  const std::string before = text;
  Follow(report, title, text, lost);
  if (text != before)
    def.SetExtraText(field, text);
}

void FollowSheet(TRPForm &sheet, std::vector<std::string> &lost) {
  taskmodel::TReport &report = sheet.Report();
  for (taskmodel::TDataCell *def : report.DataCells) {
    const std::string title = def->Owner ? def->Owner->FullName() : report.Name;
    Follow(report, title, def->FormulaZz, lost);
    FollowExtra(report, title, *def, &taskmodel::TDataCellExtras::DefaultValueZz, lost);
    FollowExtra(report, title, *def, &taskmodel::TDataCellExtras::CalcConditionzzexp, lost);
  }
}

} // namespace

std::vector<std::string> FollowCellTags(TRpProject &task) {
  std::vector<std::string> lost;
  for (int i = 0; i < task.SheetCount(); ++i)
    if (TRPForm *sheet = task.Sheet(i))
      FollowSheet(*sheet, lost);
  return lost;
}

std::vector<std::string> FollowCellTags(TRPForm &sheet) {
  if (TRpProject *task = sheet.Project(); task && task->SheetByName(sheet.SheetCode()) == &sheet)
    return FollowCellTags(*task);
  std::vector<std::string> lost;
  FollowSheet(sheet, lost);
  return lost;
}

} // namespace designer::model
