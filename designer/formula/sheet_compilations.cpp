/*
 * Compiles the expressions attached to a sheet besides its cell formulas: default values,
 * calculation conditions and the display conditions of head cells, and has the audit formulas
 * checked. The texts and codes live in the cells themselves, and each step stops at its first
 * failure, which also stops the steps after it. Once all have passed, a floating calculation sheet
 * gets a second form of the formulas on its floating lines, with the floating references marked.
 */
#include "designer/formula/sheet_compilations.h"

#include <set>

#include "calc/compiler/formula_rewrite.h"
#include "designer/formula/sheet_checks.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/text/key_value_text.h"

namespace designer::formula {

namespace {

using Field = std::string taskmodel::TDataCellExtras::*;

// A data cell without an owner has no name of its own, so messages about it carry the sheet's
// name.
std::string CellTitle(const taskmodel::TDataCell &cell, const taskmodel::TReport &sheet) {
  return cell.Owner ? cell.Owner->CellName() : sheet.Name;
}

// Compiles the (tagged) text and stores its code; false when it fails.
bool CompileInto(TDesignCompiler &compiler, taskmodel::TReport &sheet, taskmodel::TDataCell &cell,
                 Field text, Field code, const std::string &title) {
  const std::string compiled =
      compiler.CompileFormula(sheet, title, calc::StripFormulaCellIds(cell.Extras().*text));
  // The code is stored before the test, so after a failure the cell holds the failed code and not
  // an earlier good one.
  cell.SetExtraText(code, compiled);
  return !calc::IsFailedCompile(compiled);
}

} // namespace

bool CompileDefaultValues(TDesignCompiler &compiler, taskmodel::TReport &sheet) {
  for (taskmodel::TDataCell *cell : sheet.DataCells)
    if (cell && !rtl::Trim(cell->Extras().DefaultValueZz).empty() &&
        !CompileInto(compiler, sheet, *cell, &taskmodel::TDataCellExtras::DefaultValueZz,
                     &taskmodel::TDataCellExtras::DefaultValueHz,
                     CellTitle(*cell, sheet) + "的缺省值"))
      return false;
  return true;
}

bool CompileCalcConditions(TDesignCompiler &compiler, taskmodel::TReport &sheet) {
  for (taskmodel::TDataCell *cell : sheet.DataCells) {
    if (!cell)
      continue;
    const bool calculated = !rtl::Trim(cell->FormulaZz).empty();
    // A calculation condition needs a formula to apply to. Without one, or when the condition is
    // blank, text and code are emptied together, and cells that have neither are not written to.
    if (!calculated || rtl::Trim(cell->Extras().CalcConditionzzexp).empty()) {
      if (!cell->Extras().CalcConditionzzexp.empty() || !cell->Extras().CalcConditionHz.empty()) {
        cell->SetExtraText(&taskmodel::TDataCellExtras::CalcConditionzzexp, "");
        cell->SetExtraText(&taskmodel::TDataCellExtras::CalcConditionHz, "");
      }
      continue;
    }
    if (!CompileInto(compiler, sheet, *cell, &taskmodel::TDataCellExtras::CalcConditionzzexp,
                     &taskmodel::TDataCellExtras::CalcConditionHz,
                     CellTitle(*cell, sheet) + "的计算条件"))
      return false;
  }
  return true;
}

bool CompileDisplayConditions(TDesignCompiler &compiler, taskmodel::TReport &sheet) {
  for (const auto &head : sheet.HeadCells) {
    taskmodel::THeadMainCell *item = head ? head->HeadMainCell() : nullptr;
    if (!item || rtl::Trim(item->DisplayCondition.zzexp).empty())
      continue;
    item->DisplayCondition.hzexp = compiler.CompileFormula(
        sheet, item->Name + "的显示条件", calc::StripFormulaCellIds(item->DisplayCondition.zzexp));
    if (calc::IsFailedCompile(item->DisplayCondition.hzexp))
      return false;
  }
  return true;
}

void BuildFloatFormulas(TDesignCompiler &compiler, taskmodel::TReport &sheet) {
  const auto *floating = dynamic_cast<const taskmodel::TFloatFormatCal *>(sheet.AnalyseObj.get());
  if (!floating || sheet.AnalysisAreas.empty())
    return;
  // The first analysis area decides for the whole sheet whether the listed lines are rows or
  // columns.
  const bool byRows = sheet.AnalysisAreas.front()->RowisCondition;
  std::set<taskmodel::TDataCell *> done;
  for (const std::int32_t line : floating->FloatRowCols) {
    const int across = byRows ? sheet.ColCount : sheet.RowCount;
    for (int k = 0; k < across; ++k) {
      taskmodel::TCell *cell = byRows ? sheet.CellAt(line - 1, k) : sheet.CellAt(k, line - 1);
      taskmodel::TDataCell *data =
          cell && cell->IsMaincell() ? cell->MainCell()->DataCell() : nullptr;
      // The insertion comes last in the test, so only cells with a formula are recorded, and a
      // cell met again, as when a line is listed twice, is not converted again.
      if (!data || rtl::Trim(data->FormulaZz).empty() || !done.insert(data).second)
        continue;
      const std::string formula =
          calc::MarkFloatingRefs(compiler.Compiler(), compiler.Adapter(sheet),
                                 calc::StripFormulaCellIds(data->FormulaZz), line, byRows);
      if (formula.empty() || !data->Owner)
        continue;
      // The marked formula is kept in two places, the cell's extras and the owner's property text,
      // and both must be changed together. An empty result leaves them as they were.
      data->EditExtras().FloatCellExp.zzexp = formula;
      taskmodel::SetKeyValue(data->Owner->EditPropertyText(), "FloatCellExp", formula);
    }
  }
}

bool CompileSheetConditions(TDesignCompiler &compiler, taskmodel::TReport &sheet) {
  // The order matters on failure: codes stored by earlier steps stay, while the later steps and
  // the floating formulas are not reached. The audit check runs in its strict form, with messages.
  if (!CompileDefaultValues(compiler, sheet) || !CompileCalcConditions(compiler, sheet) ||
      !CompileDisplayConditions(compiler, sheet) || !CheckSheetAuditFormulas(compiler, sheet))
    return false;
  if (sheet.Kind == taskmodel::rkFloatCalc)
    BuildFloatFormulas(compiler, sheet);
  return true;
}

} // namespace designer::formula
