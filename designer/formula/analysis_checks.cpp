/*
 * Checks the analysis settings of a sheet before they are accepted. ValidateSheetAnalysis chooses
 * by the sheet's kind: the two list kinds go to ValidateList, other kinds have their areas checked
 * one after another, with the floating rows or columns checked first on a float-calculation sheet.
 * Area and list failures end in Refuse, which shows the message through the compiler and yields
 * false. The group checks are called separately. Some checks also write: the floating positions
 * are rebuilt and the group's compiled formula is stored.
 */
#include "designer/formula/analysis_checks.h"

#include <vector>

#include "analysis/areas/fxq_area.h"
#include "analysis/areas/fxq_checks.h"
#include "analysis/areas/indicator_rules.h"
#include "analysis/lists/list_objects.h"
#include "calc/compiler/formula_compiler_internal.h"
#include "designer/formula/block_indicators.h"
#include "designer/formula/indicator_refs.h"
#include "designer/formula/sheet_checks.h"
#include "designer/model/analysis_areas.h"
#include "designer/model/analysis_lists.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/analysis/analysis_link_objects.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace designer::formula {

namespace {

using taskmodel::TReport;

bool Blank(std::string_view text) {
  return calc::fc::Trim(text).empty();
}

// Edges are inclusive, so rectangles sharing one row or column overlap: on the same rows, columns
// 1-3 and 3-5 collide while 1-3 and 4-6 do not.
bool Overlaps(const taskmodel::TRect &a, const taskmodel::TRect &b) {
  return a.Left <= b.Right && b.Left <= a.Right && a.Top <= b.Bottom && b.Top <= a.Bottom;
}

// The sheet a definition reads: the named one, else the task's unit list.
TReport *SourceSheetOf(TDesignCompiler &compiler, const std::string &code) {
  const IDesignSheets &sheets = compiler.Sheets();
  return sheets.SheetByName(code.empty() ? sheets.UnitSheetName() : code);
}

// Returns false so that a check can show its message and fail in one statement.
bool Refuse(TDesignCompiler &compiler, const std::string &message) {
  compiler.ShowError(message);
  return false;
}

// Tries the accepted forms in turn: a percent indicator must split into its parts and nothing else
// is tried; otherwise a calculation item, a plain reference and finally a whole formula are
// tested. The caller has already expanded macros and skipped blank text.
bool IndicatorAccepted(TDesignCompiler &compiler, TReport &sheet, TReport &source,
                       const taskmodel::TFxqZb &zb, const std::string &text) {
  if (zb.CalcMethod == taskmodel::cmPercent) {
    std::string numerator, denominator;
    double factor = 1;
    return SplitPercentIndicator(compiler, source, text, numerator, denominator, factor);
  }
  const bool dataSheet = sheet.Kind == taskmodel::rkFixed;
  // The type letters a reference may have; the set depends on whether the sheet is of the fixed
  // kind.
  const std::string_view allowed = dataSheet ? "INP" : "INH";
  const std::string trimmed(calc::fc::Trim(text));
  // Calculation items count only on sheets that are not of the fixed kind. The first and last
  // characters enclose the item's name and are cut off before its type is looked up.
  if (!dataSheet && IsCalcItemRef(trimmed) &&
      allowed.find(CalcItemTypeLetter(compiler.Sheets().Header(),
                                      std::string_view(trimmed).substr(1, trimmed.size() - 2))) !=
          std::string_view::npos)
    return true;
  if (IsValidIndicatorRef(compiler, source, text, allowed, {0, 4}))
    return true;
  const std::string code =
      compiler.CompileFormula(source, "报表" + sheet.Name + "的分析区指标" + text, text);
  return !calc::IsFailedCompile(code) && (code[0] == 'I' || code[0] == 'N');
}

// Null when the sheet has no analysis object or one of another class.
const taskmodel::TanalyseListObj *ListObjectOf(const TReport &sheet) {
  return dynamic_cast<const taskmodel::TanalyseListObj *>(sheet.AnalyseObj.get());
}

// Empty findings are dropped, so a check may add its result without testing it: "A", "" and "B"
// give A and B on two lines.
std::string JoinFindings(const std::vector<std::string> &findings) {
  std::string text;
  for (const std::string &finding : findings)
    if (!finding.empty())
      text += (text.empty() ? "" : "\r\n") + finding;
  return text;
}

} // namespace

bool CanPlaceArea(const TReport &sheet, const taskmodel::TFXQ &area) {
  const taskmodel::TRect &r = area.FxqRect;
  if (r.Left < 1 || r.Top < 1 || r.Left > r.Right || r.Top > r.Bottom || r.Right > sheet.ColCount ||
      r.Bottom > sheet.RowCount)
    return false;
  // The area itself may already be in the sheet's list and must not collide with itself.
  for (const auto &other : sheet.AnalysisAreas)
    if (other.get() != &area && Overlaps(other->FxqRect, r))
      return false;
  for (int row = r.Top; row <= r.Bottom; ++row)
    for (int col = r.Left; col <= r.Right; ++col) {
      // The area's rectangle counts from 1 and CellAt from 0, so row 1, column 1 is read as
      // CellAt(0, 0).
      taskmodel::TCell *position = sheet.CellAt(row - 1, col - 1);
      taskmodel::TMainCell *cell = position ? position->MainCell() : nullptr;
      taskmodel::TDataCell *data =
          cell && cell->Kind == taskmodel::ckData ? cell->DataCell() : nullptr;
      if (data && (data->TypeLetter() == 'I' || data->TypeLetter() == 'N'))
        return true;
    }
  return false;
}

// Checks run from the cheap to the costly and stop at the first failure. The region comes first
// because the number of indicators needed is taken from its width or height.
bool ValidateArea(TDesignCompiler &compiler, TReport &sheet, const taskmodel::TFXQ &area) {
  const std::string prefix = analysis::AreaErrorPrefix(sheet, area);
  if (!CanPlaceArea(sheet, area))
    return Refuse(compiler, prefix + AreaRegionIllegalText);
  // With the conditions in the rows each column needs an indicator, otherwise each row does. An
  // area 4 columns wide with 3 entries is refused as 1 short.
  const int needed = area.RowisCondition ? model::AreaWidth(area) : model::AreaHeight(area);
  if (static_cast<int>(area.Zbs.size()) < needed)
    return Refuse(compiler, prefix + "分析区指标缺少" +
                                std::to_string(needed - static_cast<int>(area.Zbs.size())) + "个!");

  TReport *source = SourceSheetOf(compiler, area.exprpf);
  if (!source)
    return Refuse(compiler, AreaSourceIllegalText);
  const std::string lines = prefix + (area.RowisCondition ? "行" : "列");
  for (int i = 0; i < area.CalcConditions.Count(); ++i) {
    const std::string &condition = area.CalcConditions[i];
    // Blank conditions are passed over; the others must be formulas of type L on the source sheet,
    // not on the sheet holding the area.
    if (!Blank(condition) && !CheckFormulaType(compiler, *source, condition, lines + "条件", "L"))
      return Refuse(compiler, lines + "条件:" + condition + "非法");
  }

  if (area.Zbs.empty())
    return Refuse(compiler, prefix + "指标全为空!");
  const char *rule = sheet.Kind == taskmodel::rkFixed ? analysis::AreaPlanarCellsRuleText
                                                      : analysis::AreaDataCellsRuleText;
  const taskmodel::TFXQMacros *macros = analysis::FormatCalMacros(&sheet);
  for (const auto &zb : area.Zbs) {
    // Macros are expanded before the references are substituted, so a reference that comes out of
    // a macro is resolved as well.
    const std::string text =
        analysis::SubstituteIndicatorRefs(area, model::ExpandFxqMacros(zb->zbname, macros));
    // A blank indicator is allowed, though its entry still counts towards the number needed above.
    // The message quotes the name as entered, not the expanded text.
    if (!Blank(text) && !IndicatorAccepted(compiler, sheet, *source, *zb, text))
      return Refuse(compiler, prefix + "指标" + zb->zbname + "非法!指标" + rule);
    // The indicator's own condition gets macro expansion only, without the reference substitution
    // used for the name.
    if (!zb->ZbCondition.empty() &&
        !CheckFormulaType(compiler, *source, model::ExpandFxqMacros(zb->ZbCondition, macros),
                          prefix + "条件", "L"))
      return Refuse(compiler, prefix + "指标条件:" + zb->ZbCondition + "非法");
  }
  return true;
}

// Passes a sheet whose analysis object is not a TFloatFormatCal; otherwise at least one floating
// row or column is required.
bool ValidateFloatFormatCal(TDesignCompiler &compiler, TReport &sheet) {
  auto *floating = dynamic_cast<taskmodel::TFloatFormatCal *>(sheet.AnalyseObj.get());
  if (!floating)
    return true;
  // With areas present the positions are collected afresh from the cells linked to a TFloatZb, and
  // the first area decides between rows and columns. Without areas the stored list is kept and
  // only tested.
  if (!sheet.AnalysisAreas.empty()) {
    const bool byRows = sheet.AnalysisAreas.front()->RowisCondition;
    floating->FloatRowCols.clear();
    for (taskmodel::TMainCell *cell : model::MainDataCells(sheet)) {
      const taskmodel::TDataCell *data = cell->DataCell();
      // Head cell positions count from 0 and the list from 1, so row 4 is stored as 5. Two such
      // cells in one row store it twice.
      if (dynamic_cast<const taskmodel::TFloatZb *>(data->LinkedObject.get()))
        floating->FloatRowCols.push_back(byRows ? cell->HeadCell()->Row + 1
                                                : cell->HeadCell()->Col + 1);
    }
  }
  if (floating->FloatRowCols.empty())
    return Refuse(compiler, NoFloatCellText);
  return true;
}

// Collects the findings of a list sheet and shows them in one message, so the user sees them
// together. A sheet without a list object passes.
bool ValidateList(TDesignCompiler &compiler, TReport &sheet) {
  const taskmodel::TanalyseListObj *list = ListObjectOf(sheet);
  if (!list)
    return true;
  std::vector<std::string> names;
  for (const auto &[expression, zb] : model::RefreshIndicators(sheet))
    names.push_back(expression);
  std::vector<std::string> findings;
  std::string message;
  // A horizontal list must have indicators, and they are checked against the sheet itself.
  if (const auto *hori = dynamic_cast<const taskmodel::THoriList *>(list)) {
    if (!model::CheckStartColumn(sheet, hori->FirstBlockCol, message))
      findings.push_back(message);
    if (names.empty()) {
      findings.push_back(analysis::NoListIndicatorsText);
    } else {
      static constexpr std::string_view types = "CDHILNZ";
      std::string failing;
      CheckIndicatorListTypes(compiler, sheet, names, types, failing, false);
      if (!failing.empty())
        findings.push_back("\"" + failing + "\"非法!\r" + IndicatorRequirementText(types, false));
    }
    const std::string found = JoinFindings(findings);
    // Refuse runs only when something was found; its false then becomes the result.
    return found.empty() ||
           Refuse(compiler, "在横向列表:" + sheet.Name + "中发现以下错误:\r\n" + found);
  }
  // Other lists may be without indicators, and then the source sheet is not looked up, so a wrong
  // name for it raises no finding.
  if (!names.empty()) {
    if (TReport *source = SourceSheetOf(compiler, list->PlanarRpf)) {
      findings.push_back(CheckListIndicators(compiler, *source, names));
    } else {
      findings.push_back(AreaSourceIllegalText);
    }
  }
  // Sorting is checked even when the indicators failed, so both findings reach the same message.
  if (!model::CheckSortIndicators(sheet, list->SortZbs, message))
    findings.push_back(message);
  const std::string found = JoinFindings(findings);
  return found.empty() ||
         Refuse(compiler, "在清单列表表" + sheet.Name + "中发现以下错误:\r\n" + found);
}

// Gives its reason in `message` instead of calling Refuse; the text is empty on success.
bool CheckGroupCell(TDesignCompiler &compiler, TReport &sheet, std::string_view name,
                    std::string &message) {
  message.clear();
  if (Blank(name)) {
    message = NoGroupIdCellText;
    return false;
  }
  const std::string shown(name);
  taskmodel::TCell *position = sheet.CellByRef(shown);
  // Only the main cell itself is accepted; a reference to another position is refused, not
  // redirected to its main cell.
  taskmodel::TMainCell *cell = position && position->IsMaincell() ? position->MainCell() : nullptr;
  taskmodel::TDataCell *data = cell && cell->Kind == taskmodel::ckData ? cell->DataCell() : nullptr;
  if (!data || data->TypeLetter() != 'C') {
    message = "组标识表元:" + shown + "非法,组标识表元必须为字符串表元!";
    return false;
  }
  // The cell's type letter is not enough: it must also be linked to a TZb whose name checks as a
  // formula of type C.
  const auto *zb = dynamic_cast<const taskmodel::TZb *>(data->LinkedObject.get());
  if (!zb || !CheckFormulaType(compiler, sheet, zb->Name, "组标识表元" + shown, "C")) {
    message = "组标识表元:" + shown + "非法,组标识表元必须为带有字符型指标的字符型表元!";
    return false;
  }
  return true;
}

// Compiles the grouping formula and keeps the code in the group. It is stored before the test, so
// after a failure hzexp holds the failed result and not the earlier code.
bool CheckGroupBasis(TDesignCompiler &compiler, TReport &sheet, taskmodel::TGroupDefCell &group) {
  const std::string source = group.SelectExp.zzexp;
  group.SelectExp.hzexp = compiler.CompileFormulaQuiet(sheet, "分组依据:" + source, source);
  if (calc::IsFailedCompile(group.SelectExp.hzexp))
    return Refuse(compiler, "分组依据公式" + source + "有误!");
  return true;
}

// Stops at the first refused area, so later areas are not checked until that one is put right. A
// sheet with neither lists nor areas passes, unless it is a float-calculation sheet without
// floating positions.
bool ValidateSheetAnalysis(TDesignCompiler &compiler, TReport &sheet) {
  if (sheet.Kind == taskmodel::rkList || sheet.Kind == taskmodel::rkHoriList)
    return ValidateList(compiler, sheet);
  // Runs before the areas, so the floating positions are already rebuilt even if an area is
  // refused afterwards.
  if (sheet.Kind == taskmodel::rkFloatCalc && !ValidateFloatFormatCal(compiler, sheet))
    return false;
  for (const auto &area : sheet.AnalysisAreas)
    if (!ValidateArea(compiler, sheet, *area))
      return false;
  return true;
}

} // namespace designer::formula
