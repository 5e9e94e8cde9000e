/*
 * Checks that the task's unit-name cell is a character data cell of the given sheet and, if not,
 * offers to set it. The check yields a message or an empty string; the repair proposes a
 * candidate, stores its name on Yes and checks again.
 */
#include "designer/model/unit_name_cell.h"

#include <vector>

#include "designer/model/analysis_lists.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "designer/model/model_shell_seams.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"

namespace designer::model {

std::string UnitNameCellError(TRPForm &sheet) {
  TRpProject *task = sheet.Project();
  const std::string name = task ? task->Header.UnitNameCell : std::string();
  if (name.empty())
    return UnitNameCellMissingText;
  const taskmodel::TDataCell *cell = sheet.Report().DataCellByRef(name);
  if (!cell || cell->TypeLetter() != 'C')
    return UnitNameCellTypeText;
  return {};
}

taskmodel::TMainCell *FindUnitNameCandidate(TRPForm &sheet) {
  if (sheet.SheetKind() != skInfoTable)
    return nullptr;
  const std::vector<taskmodel::TMainCell *> cells = MainDataCells(sheet.Report());
  // The first caption containing the word wins; cells without a data cell are passed over here.
  for (taskmodel::TMainCell *cell : cells)
    if (const taskmodel::TDataCell *data = cell->DataCell();
        data && CellCaptionOf(*data).find(UnitNameCaptionWord) != std::string::npos)
      return cell;
  return cells.empty() ? nullptr : cells.front();
}

std::string CheckUnitNameCell(TRPForm &sheet) {
  std::string error = UnitNameCellError(sheet);
  if (error.empty())
    return error;
  taskmodel::TMainCell *candidate = FindUnitNameCandidate(sheet);
  if (!candidate || !sheet.Project())
    return error;
  const std::string name = candidate->CellName();
  if (AskYesNoTopmost("未正确设置单位名称表元,您需要系统自动将" + name + "设为单位名称表元吗?")) {
    sheet.Project()->Header.UnitNameCell = name;
    sheet.Project()->Modified = true;
    // The candidate's type was not tested, so accepting a non-character cell still returns the
    // type message.
    error = UnitNameCellError(sheet);
  }
  return error;
}

} // namespace designer::model
