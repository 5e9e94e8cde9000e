/*
 * Changes the length and decimals of a sheet's numeric data cells, either to their defaults or to
 * 14 and 2 when a sheet goes from 万元 to 元. Both changes are refused unless the caller says the
 * database may change or the sheet is an analysis sheet. They share one walk over the grid, and
 * the header item named by AdjustDatahead links the cells to the unit text, which is changed in
 * the same pass as they are.
 */
#include "designer/surface/sheet_magnitude.h"

#include "designer/model/model_cell.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "designer/model/model_shell_seams.h"
#include "platform/gbk/gbk.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/text/text_routines.h"
#include "taskmodel/undo/undo_framework.h"

namespace designer::surface {

namespace {

// The visitor gets the grid cell, which records undo, together with its definition, which holds
// type, length and decimals. Data cells without a definition are passed over, so the reference it
// receives is valid.
template <typename Visit> void ForNumericCells(model::TRPForm &sheet, Visit visit) {
  model::TRPdatagrid &grid = sheet.Grid();
  for (int r = 1; r <= grid.Rows(); ++r)
    for (int c = 1; c <= grid.Cols(); ++c) {
      model::TRPCell *cell = grid.Cell(r, c);
      if (!cell || !cell->IsMainCell() || cell->Kind() != model::ckDataCell ||
          cell->IsParentTaskCell())
        continue;
      taskmodel::TDataCell *def = cell->Data().Def();
      if (def && def->DataType == taskmodel::dtNumeric)
        visit(*cell, *def);
    }
}

taskmodel::THeadMainCell *HeadItem(const model::TRPForm &sheet, const std::string &name) {
  for (const auto &head : sheet.Report().HeadCells)
    if (taskmodel::THeadMainCell *item = head->HeadMainCell(); item && item->Name == name)
      return item;
  return nullptr;
}

} // namespace

bool SetNumericCellsToDefault(model::TRPForm &sheet, bool canChangeDb, bool messages) {
  if (!sheet.IsAnalysisTable() && !canChangeDb) {
    if (messages)
      model::ShowErrorTopmost(RegisteredNoLengthText);
    return false;
  }
  bool changed = false;
  ForNumericCells(sheet, [&](model::TRPCell &cell, taskmodel::TDataCell &def) {
    // The values are taken before the defaults go in, because the result must tell a real change
    // from a cell that already had them.
    const auto before = std::tuple(def.DataType, def.Len, def.Dec);
    cell.RecordUndo();
    cell.ApplyNumericDefaults(true);
    changed = changed || before != std::tuple(def.DataType, def.Len, def.Dec);
  });
  sheet.SetModified(true);
  return changed;
}

// A text with "万元" qualifies as well, since it contains "元".
std::string FindUnitHeadItem(const model::TRPForm &sheet) {
  for (const auto &head : sheet.Report().HeadCells)
    if (const taskmodel::THeadMainCell *item = head->HeadMainCell();
        item && item->IsLabel() && gbk::Find(item->Text, "元") != std::string::npos)
      return item->Name;
  return std::string();
}

bool IsMagnitudeInWan(const model::TRPForm &sheet) {
  // When AdjustDatahead names no existing item the pointer is null, and the answer is false.
  const taskmodel::THeadMainCell *item = HeadItem(sheet, sheet.Report().AdjustDatahead);
  return sheet.Report().NeedAdjust && item &&
         gbk::Find(taskmodel::RemoveBlanks(item->Text), "万元") != std::string::npos;
}

bool AdjustMagnitude(model::TRPForm &sheet, bool canChangeDb) {
  if (!sheet.Report().NeedAdjust || !(canChangeDb || sheet.IsAnalysisTable()))
    return false;
  // Indexing is switched on just for the rebuild; the sheet's own setting is kept here and put
  // back right after it.
  const bool indexing = sheet.CellIndexing();
  sheet.SetCellIndexing(true);
  sheet.RebuildCellIdIndex();
  sheet.SetCellIndexing(indexing);
  bool changed = false;
  ForNumericCells(sheet, [&](model::TRPCell &cell, taskmodel::TDataCell &def) {
    // Cells already at 14 and 2 are skipped, so they leave no undo record and do not count as a
    // change.
    if (!def.IsUnitAdjust || (def.Len == 14 && def.Dec == 2))
      return;
    cell.RecordUndo();
    def.Len = 14;
    def.Dec = 2;
    changed = true;
  });
  if (taskmodel::THeadMainCell *item = HeadItem(sheet, sheet.Report().AdjustDatahead);
      item && gbk::Find(item->Text, "万") != std::string::npos) {
    taskmodel::RecordUndoState(*item);
    std::string text = item->Text;
    // Two blanks take the place of each "万" and the search resumes two bytes on, behind them. "万元"
    // becomes two blanks and "元", after which IsMagnitudeInWan answers false for this sheet.
    for (std::size_t at = gbk::Find(text, "万"); at != std::string::npos;
         at = gbk::Find(text, "万", at + 2))
      text.replace(at, std::string("万").size(), "  ");
    item->Text = text;
    changed = true;
  }
  sheet.SetModified(true);
  return changed;
}

bool ConvertTaskToYuan(model::TRpProject &task) {
  const bool canChange = task.CanChangeDbStructure(false);
  bool changed = false;
  // AdjustMagnitude stands left of the ||, so it still runs for the later sheets once one has
  // changed; the other way round they would be skipped.
  for (int i = 0; i < task.SheetCount(); ++i)
    if (model::TRPForm *sheet = task.Sheet(i))
      changed = AdjustMagnitude(*sheet, canChange) || changed;
  return changed;
}

} // namespace designer::surface
