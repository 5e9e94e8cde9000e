#include "designer/surface/group_cells.h"

#include "designer/formula/design_compiler.h"
#include "designer/model/analysis_lists.h"
#include "designer/model/model_cell.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/codes/code_dictionary.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/undo/undo_framework.h"

namespace designer::surface {

namespace {

// The current main cell's data definition; nullptr on a fixed cell.
taskmodel::TDataCell *CurrentData(const model::TRPForm &sheet, model::TRPCell **cell = nullptr) {
  const model::TRPdatagrid &grid = sheet.Grid();
  model::TRPCell *current = grid.Cell(grid.CurRow(), grid.CurCol());
  model::TRPCell *main = current ? current->MainCell() : nullptr;
  if (cell)
    *cell = main;
  return main && !main->IsFixed() ? main->Data().Def() : nullptr;
}

bool IsListQuery(const model::TRPForm &sheet) {
  return sheet.SheetKind() == model::skListQuery;
}

} // namespace

const taskmodel::TGroupDefCell *GroupDefCell(const model::TRPForm &sheet) {
  for (taskmodel::TMainCell *cell : model::MainDataCells(sheet.Report()))
    if (const taskmodel::TDataCell *data = cell->DataCell())
      if (const auto *group =
              dynamic_cast<const taskmodel::TGroupDefCell *>(data->LinkedObject.get()))
        return group;
  return nullptr;
}

bool ShowsGroupCellItem(const model::TRPForm &sheet) {
  if (!IsListQuery(sheet) || sheet.Grid().HasBlockSelection())
    return false;
  const taskmodel::TDataCell *data = CurrentData(sheet);
  return data && data->LinkedObject.get() == GroupDefCell(sheet);
}

bool IsRowNumberColumnCell(const model::TRPForm &sheet) {
  if (!IsListQuery(sheet) || sheet.Grid().HasBlockSelection())
    return false;
  const taskmodel::TDataCell *data = CurrentData(sheet);
  if (!data)
    return false;
  const std::string caption = model::CellCaptionOf(*data);
  return caption == "行次" || caption == "序号";
}

TProjectGroupBasis::TProjectGroupBasis(model::TRpProject &task, formula::TDesignCompiler &compiler)
    : task_(task), compiler_(compiler) {}

TProjectGroupBasis::~TProjectGroupBasis() = default;

taskmodel::TCodeDictionary &TProjectGroupBasis::CodeGroups() {
  if (!codes_) {
    codes_ = std::make_unique<taskmodel::TCodeDictionary>();
    codes_->Open(task_.CodeFolder());
  }
  return *codes_;
}

taskmodel::TReport *TProjectGroupBasis::UnitReport() {
  model::TRPForm *info = task_.InfoSheet();
  return info ? &info->Report() : nullptr;
}

std::string TProjectGroupBasis::CompileQuiet(taskmodel::TReport &report,
                                             const std::string &expression) {
  return compiler_.CompileFormulaQuiet(report, analysis::GroupBasisExpCaption, expression);
}

bool EditCurrentGroupCell(model::TRPForm &sheet,
                          const std::function<bool(taskmodel::TGroupDefCell &)> &edit) {
  if (!ShowsGroupCellItem(sheet))
    return false;
  model::TRPCell *cell = nullptr;
  taskmodel::TDataCell *data = CurrentData(sheet, &cell);
  auto *own = dynamic_cast<taskmodel::TGroupDefCell *>(data->LinkedObject.get());
  std::unique_ptr<taskmodel::TGroupDefCell> copy =
      own ? own->Clone() : std::make_unique<taskmodel::TGroupDefCell>();
  taskmodel::BeginUndoOperation(GroupCellUndoCaption);
  bool accepted = false;
  try {
    accepted = edit(*copy);
    if (accepted) {
      cell->RecordUndo();
      if (own)
        own->Assign(copy.get());
      else
        data->LinkedObject = std::move(copy);
    }
  } catch (...) {
    taskmodel::EndUndoOperation(false);
    throw;
  }
  taskmodel::EndUndoOperation(accepted);
  return accepted;
}

} // namespace designer::surface
