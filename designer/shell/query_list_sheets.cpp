/*
 * Builds and rebuilds the grids of list sheets and lets the analysis wizard work on an open design
 * task. The task adapter answers the wizard's questions from the project and turns its zero-based
 * row and column edits into one-based edits of the sheet's grid. Grid builders first set size and
 * cells, then rebind the grid, and for query lists let a change factory add the optional columns
 * and align the head items. Editing runs the wizard on a copy and touches the sheet only after it
 * is confirmed.
 */
#include "designer/shell/query_list_sheets.h"

#include <algorithm>

#include "analysis/areas/indicator_rules.h"
#include "analysis/forms/query_list_wizard_form.h"
#include "datatools/forms/indicators/pick_up_cells_form.h"
#include "designer/formula/block_indicators.h"
#include "designer/formula/cell_pick_rules.h"
#include "designer/model/model_cell.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "designer/model/model_sheet_undo.h"
#include "designer/shell/design_range_task.h"
#include "designer/surface/head_object_commands.h"
#include "designer/surface/head_object_list.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/undo/undo_framework.h"

namespace designer::shell {

namespace {

constexpr int kListCaptionRowHeight = 50;
constexpr int kListOriginX = 2;
constexpr int kKeyCellWidth = 60;
constexpr int kKeyCellFontSize = 24;
constexpr std::uint8_t kCentredLayout = 15;

// Null when the report has no analysis object or one of another type; callers test for it.
taskmodel::TListQuery *ListQueryOf(model::TRPForm &sheet) {
  return dynamic_cast<taskmodel::TListQuery *>(sheet.Report().AnalyseObj.get());
}

// The grid made rows × cols, lines added at or taken from the end.
void ResizeGrid(model::TRPdatagrid &grid, int rows, int cols) {
  // Grid positions count from 1. Going from 5 columns to 3 deletes 2 columns starting at column 4;
  // going from 2 to 5 inserts 3 after column 2.
  if (grid.Cols() < cols)
    grid.InsertCols(grid.Cols(), cols - grid.Cols(), false);
  else if (grid.Cols() > cols)
    grid.DeleteCols(cols + 1, grid.Cols() - cols);
  if (grid.Rows() < rows)
    grid.InsertRows(grid.Rows(), rows - grid.Rows(), false);
  else if (grid.Rows() > rows)
    grid.DeleteRows(rows + 1, grid.Rows() - rows);
}

bool IsNumericLetter(char letter) {
  return letter == 'N' || letter == 'I';
}

// The header and footer items placed against the grid by their alignment
// option, through the shown sheet's object list, or a list of the moment
// when the sheet has no window yet.
void AlignListHeadItems(model::TRPForm &sheet) {
  const taskmodel::TRect grid = sheet.Grid().GridRect();
  // The shown list is synchronised first because the grid edits before this call may have left it
  // behind the report.
  if (surface::THeadObjects *shown = surface::THeadObjects::OfReport(&sheet.Report())) {
    shown->Sync();
    surface::AlignHeadItems(*shown, grid.Left, grid.Right);
    return;
  }
  surface::THeadObjects objects(sheet);
  surface::AlignHeadItems(objects, grid.Left, grid.Right);
}

} // namespace

// The members are built in their declared order, which matters: the compiler takes the sheets and
// the message sink, and the groups take the compiler.
TDesignQueryListTask::TDesignQueryListTask(model::TRpProject &task)
    : task_(task), sheets_(task), compiler_(sheets_, &messages_), groups_(task, compiler_) {}

TDesignQueryListTask::~TDesignQueryListTask() = default;

std::vector<taskmodel::TReport *> TDesignQueryListTask::DataReports() {
  std::vector<taskmodel::TReport *> reports;
  for (int i = 0; i < task_.SheetCount(); ++i)
    if (model::TRPForm *sheet = task_.Sheet(i); sheet && !sheet->IsAnalysisTable())
      reports.push_back(&sheet->Report());
  return reports;
}

// Data reports come first and analysis tables after them, each part in sheet order, so the result
// can differ from the task's own order.
std::vector<taskmodel::TReport *> TDesignQueryListTask::AllReports() {
  std::vector<taskmodel::TReport *> reports = DataReports();
  for (int i = 0; i < task_.SheetCount(); ++i)
    if (model::TRPForm *sheet = task_.Sheet(i); sheet && sheet->IsAnalysisTable())
      reports.push_back(&sheet->Report());
  return reports;
}

std::string TDesignQueryListTask::UnitReportName() {
  return task_.InfoSheetCode();
}

std::string TDesignQueryListTask::UnitNameCell() {
  return task_.Header.UnitNameCell;
}

taskmodel::TReport *TDesignQueryListTask::ReportByName(const std::string &name) {
  return name.empty() ? nullptr : task_.ReportByName(name);
}

bool TDesignQueryListTask::IsCalcItem(const std::string &name) {
  return analysis::IsCalcItemReference(task_.Header, name);
}

std::string TDesignQueryListTask::CompileTitled(taskmodel::TReport &report, const std::string &text,
                                                const std::string &title) {
  return compiler_.CompileFormulaQuiet(report, title, text);
}

// Matches by the report's address, not its name, so a report that belongs to no sheet of this task
// gives null and the edits below do nothing.
model::TRPForm *TDesignQueryListTask::SheetOf(const taskmodel::TReport &report) const {
  for (int i = 0; i < task_.SheetCount(); ++i)
    if (model::TRPForm *sheet = task_.Sheet(i); sheet && &sheet->Report() == &report)
      return sheet;
  return nullptr;
}

model::TRPForm *TDesignQueryListTask::Bound(const taskmodel::TReport &report) const {
  model::TRPForm *sheet = SheetOf(report);
  // The rebuild rewrites the report's cells between the grid's edits.
  if (sheet)
    sheet->Grid().Rebind();
  return sheet;
}

// The zero-based position becomes a one-based column held within the grid. With 4 columns,
// position 4 gives 5, which is clamped to 4, so with before false the new columns follow the last
// one.
void TDesignQueryListTask::InsertColumns(taskmodel::TReport &report, int position, bool before,
                                         int count) {
  if (model::TRPForm *sheet = Bound(report))
    sheet->Grid().InsertCols(std::clamp(position + 1, 1, sheet->Grid().Cols()), count, before);
}

void TDesignQueryListTask::DeleteColumns(taskmodel::TReport &report, int position, int count) {
  if (model::TRPForm *sheet = Bound(report))
    sheet->Grid().DeleteCols(position + 1, count);
}

void TDesignQueryListTask::InsertRows(taskmodel::TReport &report, int position, bool before,
                                      int count) {
  model::TRPForm *sheet = Bound(report);
  if (!sheet)
    return;
  model::TRPdatagrid &grid = sheet->Grid();
  // A position at or past the end appends, whatever before says: with 2 rows, position 2 inserts
  // after row 2.
  if (position >= grid.Rows())
    grid.InsertRows(grid.Rows(), count, false);
  else
    grid.InsertRows(position + 1, count, before);
}

void TDesignQueryListTask::DeleteRows(taskmodel::TReport &report, int position, int count) {
  if (model::TRPForm *sheet = Bound(report))
    sheet->Grid().DeleteRows(position + 1, count);
}

void TDesignQueryListTask::CellsChanged(taskmodel::TReport &report) {
  if (model::TRPForm *sheet = SheetOf(report)) {
    sheet->Grid().Rebind();
    sheet->SetModified(true);
  }
}

const taskmodel::TTaskHeader &TDesignQueryListTask::TaskHeader() {
  return task_.Header;
}

// Created on first request and then kept, so later calls return the same object, owned by this
// task.
analysis::IRangeTask *TDesignQueryListTask::RangeTask() {
  if (!range_)
    range_ = std::make_unique<TDesignRangeTask>(task_);
  return range_.get();
}

void ApplyQueryListChange(model::TRPForm &sheet) {
  taskmodel::TListQuery *list = ListQueryOf(sheet);
  if (sheet.SheetKind() != model::skListQuery || !list || !sheet.Project())
    return;
  TDesignQueryListTask task(*sheet.Project());
  // The switches below are set on this copy, so the sheet's own list query keeps its values.
  taskmodel::TListQuery settings(&sheet.Report(), nullptr);
  settings.Assign(*list);
  // The working switches are what the grid has now.
  analysis::TQueryListChangeFactory found(task, sheet.Report(), settings, nullptr);
  found.ScanColumns();
  // A found index can be 0, the first position, so presence is tested with >= 0.
  settings.NeedSerial = found.SerialCol >= 0;
  settings.NeedRowNumber = found.RowNoCol >= 0;
  settings.NeedTotalRow = found.TotalRow >= 0;
  const std::unique_ptr<taskmodel::TGroupDefCell> group =
      found.GroupDef ? found.GroupDef->Clone() : nullptr;
  // A second factory is needed because the scan has to finish before the switches and group it
  // found can be given as settings.
  analysis::TQueryListChangeFactory change(task, sheet.Report(), settings, group.get());
  change.ApplyOptions();
  AlignListHeadItems(sheet);
}

// An empty definition leaves the sheet untouched. Otherwise row 1 takes captions, row 2 data cells
// and row 3, if asked for, totals; the optional columns come last because the loops rely on grid
// column c matching definition column c - 1.
void BuildListQueryGrid(TDesignQueryListTask &task, model::TRPForm &sheet,
                        const taskmodel::TListQuery &query,
                        const analysis::TQueryListDefinition &definition) {
  const std::vector<analysis::TQueryListColumn> &columns = definition.Columns;
  if (columns.empty())
    return;
  const int cols = static_cast<int>(columns.size());
  const int rows = query.NeedTotalRow ? 3 : 2;
  model::TRPdatagrid &grid = sheet.Grid();
  // Merged blocks of an older layout would keep the new cells apart.
  for (int r = 1; r <= grid.Rows(); ++r)
    for (int c = 1; c <= grid.Cols(); ++c)
      grid.Cell(r, c)->SetEdges(model::edSingle);
  grid.FinishStructureEdit();
  ResizeGrid(grid, rows, cols);
  taskmodel::TReport &report = sheet.Report();
  taskmodel::TReport *source = nullptr;
  // The report that indicators are typed against is looked for in order: the query's named report,
  // the unit report, then this sheet's own report.
  if (!query.PlanarRpf.empty())
    source = task.ReportByName(query.PlanarRpf);
  if (!source)
    source = task.UnitReport();
  if (!source)
    source = &report;
  for (int c = 1; c <= cols; ++c) {
    const analysis::TQueryListColumn &column = columns[static_cast<std::size_t>(c - 1)];
    grid.Cell(1, c)->MakeFixed(column.Caption, true);
    model::TRPCell &data = *grid.Cell(2, c);
    data.MakeDataCell();
    data.SetDataKind('C', true);
    // Character is only the starting kind; the indicator's expression then settles the type, which
    // the totals row reads below.
    formula::TypeCellByExpression(task.Compiler(), *source, data, column.Name);
    if (taskmodel::TMainCell *main = data.Main(); main && main->DataCell()) {
      auto zb = std::make_unique<taskmodel::TZb>();
      zb->Name = column.Name;
      zb->Caption = column.Caption;
      zb->Method = column.Method;
      // The cell takes ownership of the indicator object, which carries the name, caption and
      // method from the definition.
      main->DataCell()->LinkedObject = std::move(zb);
    }
  }
  if (query.NeedTotalRow) {
    bool captioned = false;
    for (int c = 1; c <= cols; ++c) {
      taskmodel::TMainCell *main = grid.Cell(2, c)->Main();
      const bool numeric =
          main && main->DataCell() && IsNumericLetter(main->DataCell()->TypeLetter());
      std::string text;
      if (!numeric) {
        // Only a text column among the first three can take the caption. Text, numeric, text gives
        // the caption, an empty cell and a dash; if the first text column is the fourth, it gets a
        // dash.
        text = !captioned && c <= 3 ? analysis::QueryTotalCaption : "-";
        captioned = true;
      }
      grid.Cell(3, c)->MakeFixed(text, true);
    }
  }
  grid.SetRowHeights(1, 1, kListCaptionRowHeight);
  // The cells keep the colours they were typed with: the scheme is not
  // laid over them again when the task opens.
  report.useColorPlanColor = false;
  report.GridOriginX = kListOriginX;
  // Cells were changed directly above, so the grid is bound to them again before the factory
  // starts inserting columns.
  grid.Rebind();
  analysis::TQueryListChangeFactory change(task, report, query, definition.GroupDef.get());
  change.ApplyOptions();
  AlignListHeadItems(sheet);
}

void BuildHoriListGrid(model::TRPForm &sheet) {
  auto *list = dynamic_cast<taskmodel::THoriList *>(sheet.Report().AnalyseObj.get());
  model::TRPdatagrid &grid = sheet.Grid();
  // Only grows the grid: one of 1 × 5 becomes 2 × 5, and a larger one keeps its size.
  ResizeGrid(grid, std::max(grid.Rows(), 2), std::max(grid.Cols(), 2));
  taskmodel::TCell *position = list ? sheet.Report().CellByRef(list->KeyCell) : nullptr;
  // The cell found by reference counts from 0 and the grid from 1, so row 0, column 1 is grid cell
  // (1, 2). Without a list or a matching cell the key cell is skipped, but the labels are still
  // written.
  if (model::TRPCell *cell = position ? grid.Cell(position->Row + 1, position->Col + 1) : nullptr) {
    model::TRPCell &key = *cell;
    key.MakeDataCell();
    key.SetDataKind('C', true);
    if (taskmodel::TMainCell *main = key.Main(); main && main->DataCell()) {
      main->DataCell()->Len = kKeyCellWidth;
      // Replaces just the low four bits and keeps the rest: 0x52 becomes 0x5F.
      main->Flags = static_cast<std::uint8_t>((main->Flags & ~0x0F) | kCentredLayout);
      main->Font.Size = kKeyCellFontSize;
      if (model::TRpProject *task = sheet.Project(); task && task->InfoSheet()) {
        auto zb = std::make_unique<taskmodel::TZb>();
        zb->Name = task->InfoSheetCode() + "->" + task->Header.UnitNameCell;
        main->DataCell()->LinkedObject = std::move(zb);
      }
    }
  }
  // The number advances only when a label is written. If row 3 holds no main cell, rows 2 and 4
  // get numbers 1 and 2.
  for (int r = 2, k = 1; r <= grid.Rows(); ++r)
    if (model::TRPCell *cell = grid.Cell(r, 1); cell && cell->IsMainCell())
      cell->MakeFixed("指标名" + std::to_string(k++), true);
  grid.Rebind();
  sheet.SetModified(true);
}

bool EditSheetQueryList(model::TRPForm &sheet, QWidget *owner) {
  taskmodel::TListQuery *list = ListQueryOf(sheet);
  if (!list || !sheet.Project())
    return false;
  TDesignQueryListTask task(*sheet.Project());
  taskmodel::TReport &report = sheet.Report();
  auto copy = std::make_unique<taskmodel::TListQuery>(&report, nullptr);
  copy->Assign(*list);
  analysis::TQueryListDefinition definition;
  // Cancelling leaves here before an undo step is opened, and the wizard has changed only the
  // copy.
  if (!analysis::forms::EditQueryList(task, report, *copy, definition, owner))
    return false;
  taskmodel::BeginUndoOperation(QueryListUndoCaption);
  // Must come before the settings are assigned, so the recorded state still holds the old ones.
  model::RecordSheetUndo(sheet);
  list->Assign(*copy);
  // A new grid needs both redefined indicators and at least one column; in other cases the
  // existing grid stays and only its options are applied again.
  if (copy->Redefined && !definition.Columns.empty()) {
    BuildListQueryGrid(task, sheet, *copy, definition);
  } else {
    analysis::TQueryListChangeFactory change(task, report, *copy, definition.GroupDef.get());
    change.ApplyOptions();
    AlignListHeadItems(sheet);
  }
  taskmodel::EndUndoOperation(true);
  sheet.SetModified(true);
  return true;
}

void InstallQueryListPicker(bool on) {
  if (!on) {
    analysis::forms::SetIndicatorPicker(nullptr);
    return;
  }
  // The lambda captures nothing, so it depends on no sheet or task staying open; the task and
  // report arrive with each call.
  analysis::forms::SetIndicatorPicker([](analysis::IQueryListTask &task, taskmodel::TReport &report,
                                         std::vector<std::string> &lines, std::string_view letters,
                                         QWidget *owner) {
    return datatools::PickUpCells(task, report, lines, letters, true, owner,
                                  formula::ReportOfHubSheet);
  });
}

std::unique_ptr<taskmodel::TListQuery>
DefineSheetQueryList(model::TRpProject &task, analysis::TQueryListDefinition &definition,
                     QWidget *owner) {
  TDesignQueryListTask source(task);
  model::TRPForm *info = task.InfoSheet();
  // Without an information sheet the wizard is given a null report. The task adapter is local and
  // lives only for this call, while the definition goes back to the caller, who can build the grid
  // from it.
  return analysis::forms::DefineQueryList(source, info ? &info->Report() : nullptr, definition,
                                          true, owner);
}

} // namespace designer::shell
