/*
 * Copies a sheet's properties into a record for editing and applies the edited record back to the
 * sheet. ApplySheetProperties goes in a fixed order: names, code, flags, type, then the page that
 * fits the sheet. It stops at the first step that refuses and returns that step's message; an
 * empty string means success. Nothing is rolled back on a refusal, so what earlier steps stored
 * stays.
 */
#include "designer/model/sheet_properties.h"

#include "common/text/text_routines.h"
#include "designer/model/analysis_lists.h"
#include "designer/model/model_cell.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "designer/model/sheet_code_rule.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/reports/report.h"

namespace designer::model {

namespace {

// The main data cell of that name ("B3", any letter case); nullptr for a
// fixed cell, a name of another sheet or no cell at all.
TRPCell *DataCellNamed(TRPForm &sheet, const std::string &name) {
  TRPdatagrid &grid = sheet.Grid();
  for (int r = 1; r <= grid.Rows(); ++r)
    for (int c = 1; c <= grid.Cols(); ++c) {
      TRPCell *cell = grid.Cell(r, c);
      if (cell && cell->IsMainCell() && gbk::SameText(cell->CellName(), name))
        return cell;
    }
  return nullptr;
}

// Without a project there is no database rule to ask, so changes are allowed.
bool MayChangeDb(const TRPForm &sheet) {
  return !sheet.Project() || sheet.Project()->CanChangeDbStructure(false);
}

bool IsInfoSheet(const TRPForm &sheet) {
  return sheet.SheetKind() == skInfoTable;
}

// Checks the typed code and, when it is a new one, renames the sheet at once. The sheet's own code
// in another letter case returns success early, so the duplicate test does not trip over the sheet
// itself.
std::string CheckCode(TRPForm &sheet, const std::string &typed) {
  const std::string code = rtl::UpperCase(rtl::Trim(typed));
  if (!IsValidSheetCode(code))
    return BadSheetCodeRuleText;
  if (gbk::SameText(code, sheet.SheetCode()))
    return std::string();
  TRpProject *task = sheet.Project();
  if (task && task->HasSheet(code))
    return DuplicateSheetCodeText;
  const bool info = IsInfoSheet(sheet);
  if (task) {
    task->RenameSheet(&sheet, code);
    // The task header names the information sheet by its code, so it must follow the rename or it
    // would keep the old name.
    if (info)
      task->Header.UnitReportName = code;
  } else {
    sheet.Report().Name = code;
    sheet.SetModified(true);
  }
  return std::string();
}

std::string SavePlanarPage(TRPForm &sheet, const TSheetProperties &edit) {
  taskmodel::TReport &report = sheet.Report();
  const std::string code = rtl::Trim(edit.CodeCell);
  const std::string keys = rtl::Trim(edit.KeyCells);
  // Enabled and filled, the code cell is checked and stored; enabled and empty, it is refused in
  // modes 3 and 4; disabled and empty, the stored name is cleared. A name that is filled but
  // disabled leaves the report's as it is.
  if (edit.CodeCellEnabled && !code.empty()) {
    std::string error = CheckKeyCells(sheet, code, "代码表元");
    if (!error.empty())
      return error;
    if (gbk::UpperCase(keys).find(gbk::UpperCase(code)) != std::string::npos)
      return CodeCellInKeysText;
    TRPCell *cell = DataCellNamed(sheet, code);
    const taskmodel::TDataCell *def = cell ? cell->Data().Def() : nullptr;
    if (!def || !def->CodeBound || rtl::Trim(def->CodeName).empty())
      return BadCodeCellText + code;
    report.D2HZCodeCellName = code;
  } else if (edit.CodeCellEnabled) {
    if (edit.TotalMode == 3 || edit.TotalMode == 4)
      return NoCodeCellText;
  } else if (code.empty()) {
    report.D2HZCodeCellName.clear();
  }
  // TotalMode is -1 when the stored type lies outside the known modes; skipping it keeps the
  // stored value, where the cast would turn -1 into 255.
  if (edit.NeedSum && edit.TotalMode >= 0)
    report.D2GatherType = static_cast<std::uint8_t>(edit.TotalMode);
  if (edit.KeysEnabled) {
    std::string error = CheckKeyCells(sheet, keys, "自定义主关键字");
    if (!error.empty())
      return error;
  }
  // Editable keys have passed the check above and are stored trimmed; locked ones go back
  // unchecked, as the record holds them.
  report.AuxKeyCells = edit.KeysEnabled ? keys : edit.KeyCells;
  if (edit.CodeCellEnabled && !code.empty())
    report.D2SubHJ = edit.SubTotals;
  report.PrintOption.RowsPerPage = edit.RowsPerPage;
  report.Planar_DataRowHeight = edit.DataRowHeight;
  return std::string();
}

// Null when the analysis object is no list. The result may also be a THoriList, so callers that
// tell the two apart cast once more.
taskmodel::TanalyseListObj *ListObjectOf(TRPForm &sheet) {
  return dynamic_cast<taskmodel::TanalyseListObj *>(sheet.Report().AnalyseObj.get());
}

std::string SaveListPage(TRPForm &sheet, const TSheetProperties &edit) {
  if (edit.FromPlanar && rtl::Trim(edit.Source).empty())
    return NoListSourceText;
  taskmodel::TReport &report = sheet.Report();
  if (taskmodel::TanalyseListObj *list = ListObjectOf(sheet)) {
    list->Title = edit.Alias;
    // An empty PlanarRpf marks a list not drawn from a variable-length sheet, which
    // SheetPropertiesOf reads back as FromPlanar false.
    list->PlanarRpf = edit.FromPlanar ? rtl::Trim(edit.Source) : std::string();
  }
  report.PrintOption.RowsPerPage = edit.RowsPerPage;
  report.Planar_DataRowHeight = edit.DataRowHeight;
  return std::string();
}

// The three checks run even after one has failed, and their messages are joined by line breaks
// into one refusal. The list is written only after the checks pass, so a refusal here leaves it
// unchanged.
std::string SaveHoriListPage(TRPForm &sheet, const TSheetProperties &edit,
                             const TGroupCellCheck &groupCheck) {
  auto *list = dynamic_cast<taskmodel::THoriList *>(ListObjectOf(sheet));
  if (!list)
    return std::string();
  std::string errors;
  std::string message;
  auto note = [&errors, &message] { errors += (errors.empty() ? "" : "\r\n") + message; };
  // The group check is optional; without one the group cell is stored unchecked.
  if (groupCheck && !groupCheck(rtl::Trim(edit.GroupCell), message))
    note();
  if (!CheckStartColumn(sheet.Report(), edit.StartCol, message))
    note();
  if (!CheckSortIndicators(sheet.Report(), edit.SortZbs, message))
    note();
  if (!errors.empty())
    return errors;
  list->Title = edit.Alias;
  list->KeyCell = rtl::Trim(edit.GroupCell);
  list->FirstBlockCol = edit.StartCol;
  list->TotalBlock = edit.NeedTotal;
  list->SortZbs = edit.SortZbs;
  list->Descending = edit.Descending;
  return std::string();
}

} // namespace

// SavePlanarPage demands a code cell for the same two modes with a test of its own, so the two
// must change together.
bool TotalModeUsesCode(int mode) {
  return mode == 3 || mode == 4;
}

// The Enabled flags set here travel back with the record, and ApplySheetProperties obeys them
// instead of working them out again. The record should therefore be applied to the sheet it was
// read from.
TSheetProperties SheetPropertiesOf(TRPForm &sheet) {
  const taskmodel::TReport &report = sheet.Report();
  TSheetProperties p;
  const bool mayChange = MayChangeDb(sheet);
  p.Code = sheet.SheetCode();
  p.Alias = report.Alias;
  p.DetailName = report.DetailName;
  p.PrintZero = report.PrintZero;
  p.NeedSum = report.IsAutoSum;
  p.NeedAdjustEnabled = !sheet.IsAnalysisTable();
  p.NeedAdjust = p.NeedAdjustEnabled && report.NeedAdjust;
  p.CodeEnabled = mayChange || sheet.IsAnalysisTable();
  const int kind = sheet.SheetKind();
  p.Type = kind == skVarLength ? 1 : 0;
  p.TypeEnabled = mayChange && (kind == skBasic || kind == skVarLength);
  p.InfoPage = kind == skInfoTable;
  p.UnitNameCellEnabled = mayChange;
  if (sheet.Project())
    p.UnitNameCell = sheet.Project()->Header.UnitNameCell;
  // A stored type past the end of TotalModes becomes -1, which counts as a mode without a code
  // cell.
  p.TotalMode = report.D2GatherType < TotalModes.size() ? report.D2GatherType : -1;
  // Modes that total without a code take no code cell.
  if (TotalModeUsesCode(p.TotalMode))
    p.CodeCell = rtl::Trim(report.D2HZCodeCellName);
  p.KeyCells = rtl::Trim(report.AuxKeyCells);
  p.CodeCellEnabled = mayChange && TotalModeUsesCode(p.TotalMode);
  p.KeysEnabled = mayChange;
  p.SubTotals = report.D2SubHJ;
  p.RowsPerPage = report.PrintOption.RowsPerPage;
  p.DataRowHeight = report.Planar_DataRowHeight;
  if (const taskmodel::TanalyseListObj *list = ListObjectOf(sheet)) {
    // A horizontal list is a list object too, so it is told apart here first; a sheet gets one of
    // the two pages, not both.
    if (const auto *hori = dynamic_cast<const taskmodel::THoriList *>(list)) {
      p.HoriPage = true;
      p.GroupCell = hori->KeyCell;
      p.StartCol = hori->FirstBlockCol;
      p.NeedTotal = hori->TotalBlock;
    } else {
      p.ListPage = true;
      if (sheet.Project())
        for (int i = 0; i < sheet.Project()->SheetCount(); ++i) {
          const TRPForm *other = sheet.Project()->Sheet(i);
          if (!other || other->SheetKind() != skVarLength)
            continue;
          const taskmodel::TReport &r = other->Report();
          p.PlanarSources.emplace_back(r.Name,
                                       r.Alias.empty() ? r.Name : r.Name + " (" + r.Alias + ")");
        }
      // Without a variable-length sheet the indicators come from basic sheets.
      p.FromPlanar = !list->PlanarRpf.empty() && !p.PlanarSources.empty();
      p.Source = p.FromPlanar ? list->PlanarRpf : std::string();
    }
    p.SortZbs = list->SortZbs;
    p.Descending = list->Descending;
  }
  return p;
}

// Goes row by row, so the names come in reading order. The main-cell test keeps a merged block
// from being listed once for each cell it covers.
std::vector<std::string> CodeCellNames(TRPForm &sheet) {
  std::vector<std::string> names;
  TRPdatagrid &grid = sheet.Grid();
  for (int r = 1; r <= grid.Rows(); ++r)
    for (int c = 1; c <= grid.Cols(); ++c) {
      TRPCell *cell = grid.Cell(r, c);
      const taskmodel::TDataCell *def =
          cell && cell->IsMainCell() && cell->Kind() == ckDataCell ? cell->Data().Def() : nullptr;
      if (def && def->CodeBound)
        names.push_back(cell->CellName());
    }
  return names;
}

// Takes a comma-separated list, and the code cell as a list of one. Blank pieces are skipped, so
// "B3,,C3" checks two cells, and their sizes are added up for the length limit.
std::string CheckKeyCells(TRPForm &sheet, const std::string &names, const std::string &title) {
  int length = 0;
  for (const std::string &piece : ::common::SplitToArray(names, ",")) {
    const std::string name = rtl::Trim(piece);
    if (name.empty())
      continue;
    // Keys must lie on this sheet, so a name with "->" is refused without a lookup, with the same
    // message as an unknown cell.
    TRPCell *cell = name.find("->") == std::string::npos ? DataCellNamed(sheet, name) : nullptr;
    if (!cell)
      return title + "变长表关键字表元" + name + "定义非法!";
    if (cell->Kind() != ckDataCell || cell->Data().DataKind() != 'C')
      return title + "变长表关键字表元" + name + "必须为字符表元!";
    length += cell->Data().Size();
  }
  if (length >= MaxKeyLength)
    return title + "变长表关键字表元长度超长，最大为" + rtl::IntToStr(MaxKeyLength) + "!";
  return std::string();
}

std::string ApplySheetProperties(TRPForm &sheet, const TSheetProperties &edit,
                                 const TGroupCellCheck &groupCheck) {
  taskmodel::TReport &report = sheet.Report();
  // The names stay stored even when a later step refuses.
  if (report.Alias != edit.Alias || report.DetailName != edit.DetailName) {
    report.Alias = edit.Alias;
    report.DetailName = edit.DetailName;
    sheet.SetModified(true);
  }
  if (edit.CodeEnabled) {
    // A new code takes effect here, so the later steps work on the renamed sheet and their
    // refusals do not undo the rename.
    std::string error = CheckCode(sheet, edit.Code);
    if (!error.empty())
      return error;
  }
  report.PrintZero = edit.PrintZero;
  report.IsAutoSum = edit.NeedSum;
  if (edit.NeedAdjustEnabled)
    report.NeedAdjust = edit.NeedAdjust;
  if (edit.TypeEnabled) {
    if (edit.Type == 1 && !sheet.Grid().IsRecordLayout())
      return BadRecordLayoutText;
    // Stored before the page steps, so that SheetKind below is asked after a change of type.
    report.Kind = edit.Type == 1 ? taskmodel::rkPlanar : taskmodel::rkFixed;
  }
  if (edit.InfoPage && sheet.Project())
    sheet.Project()->Header.UnitNameCell = edit.UnitNameCell;
  if (sheet.SheetKind() == skVarLength) {
    std::string error = SavePlanarPage(sheet, edit);
    if (!error.empty())
      return error;
  }
  if (edit.ListPage) {
    std::string error = SaveListPage(sheet, edit);
    if (!error.empty())
      return error;
  }
  if (edit.HoriPage) {
    std::string error = SaveHoriListPage(sheet, edit, groupCheck);
    if (!error.empty())
      return error;
  }
  sheet.SetModified(true);
  return std::string();
}

} // namespace designer::model
