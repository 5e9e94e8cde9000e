/*
 * Rewrites tagged cell references in the formulas, default values and calculation conditions of a
 * sheet's or a whole task's data cells. Each FollowCellTags builds a TMoved filter, which travels
 * with one TPass down to every text; the pass shares the lost list and the cell lookup across all
 * sheets walked.
 */
#include "designer/model/model_formula_tags.h"

#include "calc/compiler/formula_rewrite.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"

namespace designer::model {

namespace {

// Which formulas may name a moved cell: on the sheet whose cells moved
// every tagged one, elsewhere only those naming that sheet ("CODE->").
struct TMoved {
  const TRPForm *Sheet = nullptr; // nullptr: every sheet's cells
  std::string Prefix;             // upper-cased code and "->"
};

bool MayName(const std::string &text, const TRPForm &owner, const TMoved &moved) {
  if (text.find(calc::kCellIdTag) == std::string::npos)
    return false;
  if (!moved.Sheet || moved.Sheet == &owner)
    return true;
  // The cheap search for "->" comes first and spares the upper-cased copy for texts that name no
  // sheet.
  return text.find("->") != std::string::npos &&
         rtl::UpperCase(text).find(moved.Prefix) != std::string::npos;
}

// The cells of the pass's reports looked up once each.
struct TPass {
  std::vector<std::string> &Lost;
  calc::TCellIdLookup Cells;
};

void Follow(const taskmodel::TReport &report, const std::string &title, std::string &text,
            TPass &pass) {
  std::string moved = calc::RetagCellRefs(report, text, title, pass.Lost, pass.Cells);
  if (moved != text)
    text = std::move(moved);
}

void FollowExtra(const TRPForm &sheet, const std::string &title, taskmodel::TDataCell &def,
                 std::string taskmodel::TDataCellExtras::*field, const TMoved &moved, TPass &pass) {
  // A cell without extras has no such text, so this is settled before Extras() is asked for.
  if (!def.Exts || !MayName(def.Extras().*field, sheet, moved))
    return;
  const taskmodel::TReport &report = sheet.Report();
  // The rewrite runs on a copy because a changed text has to go in through SetExtraText, and an
  // unchanged one must not be set at all.
  std::string text = def.Extras().*field;
  const std::string before = text;
  Follow(report, title, text, pass);
  if (text != before)
    def.SetExtraText(field, text);
}

void FollowSheet(TRPForm &sheet, const TMoved &moved, TPass &pass) {
  taskmodel::TReport &report = sheet.Report();
  for (taskmodel::TDataCell *def : report.DataCells) {
    const std::string title = def->Owner ? def->Owner->FullName() : report.Name;
    if (MayName(def->FormulaZz, sheet, moved))
      Follow(report, title, def->FormulaZz, pass);
    FollowExtra(sheet, title, *def, &taskmodel::TDataCellExtras::DefaultValueZz, moved, pass);
    FollowExtra(sheet, title, *def, &taskmodel::TDataCellExtras::CalcConditionzzexp, moved, pass);
  }
}

std::vector<std::string> FollowTask(TRpProject &task, const TMoved &moved) {
  std::vector<std::string> lost;
  TPass pass{lost, {}};
  for (int i = 0; i < task.SheetCount(); ++i)
    if (TRPForm *sheet = task.Sheet(i))
      FollowSheet(*sheet, moved, pass);
  return lost;
}

} // namespace

std::vector<std::string> FollowCellTags(TRpProject &task) {
  return FollowTask(task, TMoved{});
}

std::vector<std::string> FollowCellTags(TRPForm &sheet) {
  const TMoved moved{&sheet, rtl::UpperCase(sheet.SheetCode()) + "->"};
  // The task is walked only when this sheet's code leads back to this very object. A sheet the
  // task does not know, or whose code belongs to another, is followed alone.
  if (TRpProject *task = sheet.Project(); task && task->SheetByName(sheet.SheetCode()) == &sheet)
    return FollowTask(*task, moved);
  std::vector<std::string> lost;
  TPass pass{lost, {}};
  FollowSheet(sheet, moved, pass);
  return lost;
}

} // namespace designer::model
