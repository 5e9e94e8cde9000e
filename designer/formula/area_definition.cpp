/*
 * Turns stored analysis areas into editable indicator and condition rows, checks the rows against
 * the sheet that supplies their values, and writes them back. ChooseArea finds or makes an area,
 * and LoadFrom fills the rows. ObjectSheet has to be set before formulas are checked, since
 * formulas and cell references are resolved on it. Validate takes macros first because indicator
 * texts are expanded with them, and StoreInto then rewrites the area and its rectangle. The free
 * functions at the end work on the stored area: titles from fixed cells, the percentage flags, and
 * rank formulas compiled into the cells.
 */
#include "designer/formula/area_definition.h"

#include <array>
#include <cstring>

#include "analysis/areas/fxq_area.h"
#include "analysis/areas/indicator_rules.h"
#include "calc/compiler/formula_compiler.h"
#include "designer/formula/analysis_checks.h"
#include "designer/formula/formula_text_tools.h"
#include "designer/formula/indicator_refs.h"
#include "designer/formula/sheet_checks.h"
#include "designer/formula/text_helpers.h"
#include "designer/model/analysis_areas.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/report_files/report_file.h"
#include "taskmodel/reports/report.h"

namespace designer::formula {

namespace {

// The position is the stored method value, so the order must agree with the names
// MethodNameOfIndex gives for the same index. Moving an entry would change what StatMethodCode and
// StatMethodCodeIndex return for existing areas.
constexpr std::array<const char *, 8> kMethodCodes = {"SUM", "AVE", "MAX", "MIN",
                                                      "BFB", "JS",  "PM1", "PM2"};
// The separator between formula, method and condition in the line that ParseIndicatorLine leaves
// for SplitFields.
constexpr char kField = '\x02';

bool IsRank(int method) {
  return method == taskmodel::cmRankAsc || method == taskmodel::cmRankDesc;
}

int KindOf(const taskmodel::TReport &sheet) {
  return taskmodel::KindCodeToWrite(sheet);
}
// Accepts null and answers false, so CheckIndicators can pass a failed sheet lookup straight in.
bool IsVarLen(const taskmodel::TReport *sheet) {
  return sheet && KindOf(*sheet) == model::skVarLength;
}
// The second part is a range over the kind codes, so a kind placed between the list query and the
// analysis sheet counts as an analysis kind too.
bool IsAnalysisKind(int kind) {
  return kind == model::skStandardStat || (kind >= model::skListQuery && kind <= model::skAnalysis);
}

// A non-fixed main data cell of type I or N.
taskmodel::TDataCell *NumericDataCell(taskmodel::TCell *position) {
  // Null is allowed here, so callers hand over the result of AreaCellAtOffset without testing it
  // first.
  if (!position || !position->IsMaincell())
    return nullptr;
  taskmodel::TMainCell *main = position->MainCell();
  if (!main || main->Kind != taskmodel::ckData)
    return nullptr;
  // The kind was tested above; DataCell may still give null, which ends as "not numeric" like the
  // other cases.
  taskmodel::TDataCell *data = main->DataCell();
  return data && data->IsNumeric() ? data : nullptr;
}

// Gives exactly three fields, so the caller can index 0 to 2 unchecked: two fields "A" and "B"
// become {"A", "B", ""}, and a fourth field would be cut off.
std::vector<std::string> SplitFields(const std::string &text) {
  std::vector<std::string> fields(1);
  for (char c : text)
    if (c == kField)
      fields.emplace_back();
    else
      fields.back() += c;
  fields.resize(3);
  return fields;
}

} // namespace

// Compares the trimmed, upper-cased text with the method names in index order. On failure `value`
// is left untouched, which StoreInto relies on for its default.
bool ParseStatMethod(std::string_view text, int &value) {
  const std::string name = rtl::UpperCase(rtl::Trim(text));
  if (name.empty()) {
    value = taskmodel::cmSum;
    return true;
  }
  for (int i = 0; i < static_cast<int>(kMethodCodes.size()); ++i)
    if (name == analysis::MethodNameOfIndex(i)) {
      value = i;
      return true;
    }
  return false;
}

// Goes through the method value: the name is parsed to an index and the index picks the code. A
// blank name therefore gives "SUM".
std::string StatMethodCode(std::string_view name) {
  int value = 0;
  return ParseStatMethod(name, value) ? kMethodCodes[static_cast<std::size_t>(value)]
                                      : UnknownMethodCode;
}

// No trimming or case folding here, so "sum" or " SUM" gives -1.
int StatMethodCodeIndex(std::string_view code) {
  for (std::size_t i = 0; i < kMethodCodes.size(); ++i)
    if (code == kMethodCodes[i])
      return static_cast<int>(i);
  return -1;
}

// A row with a blank formula, no method and no condition becomes "SUM(0)". The 0 keeps the
// parentheses from being empty; with condition C the same row reads "SUM(0,C)".
std::string IndicatorLineText(const TAreaIndicatorRow &row) {
  const std::string formula = rtl::Trim(row.Formula).empty() ? "0" : row.Formula;
  std::string line = StatMethodCode(row.Method) + "(" + formula;
  if (!row.Condition.empty())
    line += "," + row.Condition;
  return line + ")";
}

std::string IndicatorCountMessage(std::size_t lines, std::size_t rows) {
  if (lines == rows)
    return std::string();
  // The smaller count is subtracted from the larger, as these are unsigned and would wrap
  // otherwise. Two lines for five rows end in "少3个指标".
  return std::string(IndicatorCountMismatchText) +
         (lines < rows ? "少" + std::to_string(rows - lines) + "个指标"
                       : "多了" + std::to_string(lines - rows) + "个指标");
}

// Replaces one row number per round, in rising order. With the formulas "A+$z2" and "B", the text
// "$z1*2" becomes "(A+$z2)*2" in round 1 and "(A+(B))*2" in round 2. The parentheses keep the
// operator precedence of the inserted formula.
std::string ExpandIndicatorRefs(std::string text, const std::vector<std::string> &formulas) {
  if (text.find('$') == std::string::npos)
    return text;
  // One more than the rows, as the grid has its header row too.
  for (std::size_t k = 1; k <= formulas.size() + 1; ++k) {
    // Ends the rounds early once no reference is left, so most of the row list need not be walked
    // for short texts.
    if (text.find("$z") == std::string::npos && text.find("$Z") == std::string::npos)
      break;
    // The extra round has no formula behind it. With two rows "$z3" is removed from the text,
    // while "$z4" is never looked for and stays.
    const std::string formula = k <= formulas.size() ? rtl::Trim(formulas[k - 1]) : std::string();
    const std::string ref = "$Z" + std::to_string(k);
    const std::string replacement = formula.empty() ? std::string() : "(" + formula + ")";
    std::string out;
    std::size_t from = 0;
    for (;;) {
      // The search runs on an upper-cased copy while the pieces are cut from `text` itself, so the
      // case of everything around the reference is kept.
      const std::size_t at = rtl::UpperCase(text).find(ref, from);
      if (at == std::string::npos)
        break;
      // "$z1" must not take the front of "$z12".
      const std::size_t end = at + ref.size();
      // The longer reference is copied unchanged and the search goes on behind the matched part;
      // its own round replaces it later.
      if (end < text.size() && text[end] >= '0' && text[end] <= '9') {
        out += text.substr(from, end - from);
        from = end;
        continue;
      }
      out += text.substr(from, at - from) + replacement;
      from = end;
    }
    // Adds the rest behind the last match. Without a match `out` is empty and `from` is 0, so the
    // text comes out unchanged.
    text = out + text.substr(from);
  }
  return text;
}

// Both arguments are kept as pointers and not owned, so the compiler and the sheet must outlive
// the definition.
TAreaDefinition::TAreaDefinition(TDesignCompiler &compiler, taskmodel::TReport &areaSheet)
    : compiler_(&compiler), areaSheet_(&areaSheet) {}

bool TAreaDefinition::FromVarLenTable() const {
  return IsVarLen(ObjectSheet);
}

// Rows with a blank name are left out, so a half-filled grid row does not take part in expansion.
taskmodel::TFXQMacros TAreaDefinition::CollectMacros() const {
  taskmodel::TFXQMacros macros;
  for (const taskmodel::TFXQMacro &row : MacroRows)
    if (!rtl::Trim(row.name).empty())
      macros.push_back({rtl::Trim(row.name), rtl::Trim(row.exp), rtl::Trim(row.note)});
  return macros;
}

std::string TAreaDefinition::Expanded(std::string_view text) const {
  // Macros and indicator references both start with "$".
  if (text.find('$') == std::string_view::npos)
    return std::string(text);
  // Macros go first, so a "$z1" that a macro's text brings in is still replaced by the indicator
  // step. The row formulas are passed as typed and trimmed during the replacement.
  const taskmodel::TFXQMacros macros = CollectMacros();
  std::vector<std::string> formulas;
  for (const TAreaIndicatorRow &row : Indicators)
    formulas.push_back(row.Formula);
  return ExpandIndicatorRefs(model::ExpandFxqMacros(text, &macros), formulas);
}

// Resolves a plain cell name on the object sheet and "sheet->cell" on the named sheet. ObjectSheet
// must be set, as it is dereferenced. Null means the text is no usable cell reference, which
// CheckIndicator takes as a sign to compile it as a formula.
taskmodel::TMainCell *TAreaDefinition::ObjectCell(std::string_view name) const {
  taskmodel::TReport *sheet = SheetOfRef(*compiler_, *ObjectSheet, name);
  if (!sheet)
    return nullptr;
  // The name behind the arrow starts two characters on: "S1->B5" is looked up as "B5". Head cells
  // are refused, and any other cell is answered by its main cell.
  const std::size_t arrow = name.find("->");
  taskmodel::TCell *cell =
      sheet->CellByRef(arrow == std::string_view::npos ? name : name.substr(arrow + 2));
  return cell && !cell->IsHeadCell() ? cell->MainCell() : nullptr;
}

// Expands the text and then tries four forms in turn: a numeric item between percent signs, a
// percentage indicator, a single cell, and a formula. The first form that fits decides the result
// and what `sourceCode` receives. The order matters, because a percentage text must be split
// before it can be taken for a cell or formula.
bool TAreaDefinition::CheckIndicator(std::string_view text, std::string &sourceCode, int method) {
  const std::string t = Expanded(text);
  const taskmodel::TTaskHeader &header = compiler_->Sheets().Header();
  // Three characters are the least for two percent signs with a name between them, and they keep
  // the substr length at one or more. This form needs no object sheet, as the values come from the
  // unit sheet.
  if (t.size() >= 3) {
    const char type = CalcItemTypeLetter(header, t.substr(1, t.size() - 2));
    if (t.front() == '%' && t.back() == '%' && (type == 'I' || type == 'N')) {
      sourceCode = compiler_->Sheets().UnitSheetName();
      return true;
    }
  }
  // Only the success of the split counts here; numerator, denominator and factor are discarded.
  if (method == taskmodel::cmPercent && ObjectSheet) {
    std::string numerator, denominator;
    double factor = 1;
    if (!SplitPercentIndicator(*compiler_, *ObjectSheet, t, numerator, denominator, factor))
      return false;
    sourceCode = ObjectSheet->Name;
    return true;
  }
  if (!ObjectSheet) {
    compiler_->ShowError("指标" + t + "定义不合法");
    return false;
  }
  const bool fromVarLen = FromVarLenTable();
  if (taskmodel::TMainCell *cell = ObjectCell(t)) {
    // The reference check is given a different set of letters for a variable-length object sheet
    // than for other sheets.
    if (!IsValidIndicatorRef(*compiler_, *ObjectSheet, t, fromVarLen ? "INP" : "INH", {0, 4})) {
      compiler_->ShowError("指标" + t + "非法!");
      return false;
    }
    // The part before the arrow names the source: "S1->B5" gives "S1", and a bare "B5" gives the
    // object sheet's name.
    const std::size_t arrow = t.find("->");
    sourceCode = arrow == std::string::npos ? ObjectSheet->Name : t.substr(0, arrow);
    // An area may not take its indicator from a cell of the sheet it lies on; the comparison
    // ignores case.
    if (rtl::SameText(sourceCode, areaSheet_->Name)) {
      compiler_->ShowError("指标" + t + "非法!指标必须为外表表元");
      return false;
    }
    // Null for a main cell that is not a data cell, which the variable-length branch below then
    // rejects.
    taskmodel::TDataCell *data = cell->Kind == taskmodel::ckData ? cell->DataCell() : nullptr;
    if (fromVarLen) {
      const bool value =
          data && data->TypeLetter() != ' ' && std::strchr("CDEILN", data->TypeLetter());
      if (!value) {
        compiler_->ShowError("指标" + t + "非法!只能选取变长表数据表元!");
        return false;
      }
      return true;
    }
    if (IsAnalysisKind(KindOf(*ObjectSheet)) ||
        (IsVarLen(ObjectSheet) && !analysis::IsPlanarTotalCell(*cell))) {
      compiler_->ShowError("指标" + t + "非法! 只能选取数据报表的数值表元,变长表合计表元!");
      return false;
    }
    return true;
  }
  // Not a cell reference, so the text is compiled as a formula on the object sheet.
  sourceCode = ObjectSheet->Name;
  const std::string code = compiler_->CompileFormula(*ObjectSheet, "指标" + t, t);
  if (calc::IsFailedCompile(code))
    return false;
  // The first character of the compiled code is the result type. It is read only after the failure
  // test, so the code is known to be a real one.
  if (code[0] != 'I' && code[0] != 'N') {
    compiler_->ShowError("指标" + t + "定义不合法,指标只能为数值型公式!");
    return false;
  }
  return true;
}

// Goes through the rows in order and stops at the first error, so at most one row is reported per
// run.
bool TAreaDefinition::CheckIndicators() {
  std::string firstVarLen;
  const bool fromVarLen = FromVarLenTable();
  const taskmodel::TFXQMacros macros = CollectMacros();
  for (std::size_t i = 0; i < Indicators.size(); ++i) {
    const TAreaIndicatorRow &row = Indicators[i];
    int method = 0;
    if (!ParseStatMethod(row.Method, method)) {
      compiler_->ShowError(BadStatMethodText + rtl::Trim(row.Method) + "!");
      return false;
    }
    const std::string f = rtl::Trim(row.Formula);
    // A blank formula passes once its method name is valid; its condition and rank base are not
    // looked at.
    if (f.empty())
      continue;
    std::string code;
    if (!CheckIndicator(f, code, method))
      return false;
    // CheckIndicator has put the source sheet's name in `code`. The lookup may give null, hence
    // the null-tolerant tests that follow.
    taskmodel::TReport *source = compiler_->Sheets().SheetByName(code);
    if (fromVarLen && source && !IsVarLen(source)) {
      compiler_->ShowError("指标" + f + "非法,指标只能来自变长表!");
      return false;
    }
    // The first variable-length source is remembered and later rows are measured against it. Two
    // different ones are an error only when the object sheet is itself a variable-length table.
    if (IsVarLen(source)) {
      if (firstVarLen.empty())
        firstVarLen = code;
      else if (!rtl::SameText(code, firstVarLen) && fromVarLen) {
        compiler_->ShowError("指标" + f + "非法,指标只能来自同一张变长表!");
        return false;
      }
    }
    if (IsRank(method)) {
      bool based = false;
      for (std::size_t j = 0; j < Indicators.size() && !based; ++j)
        based = j != i && rtl::SameText(Indicators[j].Formula, row.Formula) &&
                Indicators[j].Method != row.Method;
      if (!based) {
        compiler_->ShowError(NoRankBaseText + f + "!");
        return false;
      }
    }
    // The condition is compiled after macro expansion and must have the type letter "L", but the
    // message shows it as typed.
    const std::string condition = rtl::Trim(row.Condition);
    if (!condition.empty() &&
        !CheckFormulaType(*compiler_, *ObjectSheet, model::ExpandFxqMacros(condition, &macros),
                          "条件定义" + condition, "L"))
      return false;
  }
  return true;
}

// An object sheet is required even when every condition row is blank. Blank rows are skipped, and
// the row's title names the place in the message.
bool TAreaDefinition::CheckConditions() {
  if (!ObjectSheet) {
    compiler_->ShowError(NoIndicatorDefinedText);
    return false;
  }
  for (const TAreaConditionRow &row : Conditions) {
    const std::string condition = rtl::Trim(row.Formula);
    if (!condition.empty() &&
        !CheckFormulaType(*compiler_, *ObjectSheet, condition, "条件定义" + row.Title, "L"))
      return false;
  }
  return true;
}

// `at` throws for a row outside the grid. The "$" is refused because expansion uses it to
// recognise references in a text.
bool TAreaDefinition::CheckMacroName(std::size_t row) {
  const std::string name = MacroRows.at(row).name;
  if (name.find('$') != std::string::npos) {
    compiler_->ShowError(MacroDollarText);
    return false;
  }
  // Names are compared trimmed and without case, so " Rate" and "rate" clash. A blank name is no
  // duplicate, since the loop does not run for it.
  const std::string trimmed = rtl::Trim(name);
  for (std::size_t other = 0; other < MacroRows.size() && !trimmed.empty(); ++other)
    if (other != row && rtl::SameText(rtl::Trim(MacroRows[other].name), trimmed)) {
      compiler_->ShowError("宏:" + trimmed + "已经存在!");
      return false;
    }
  return true;
}

bool TAreaDefinition::CheckMacroFormula(std::size_t row) {
  const std::string name = rtl::Trim(MacroRows.at(row).name);
  const std::string formula = rtl::Trim(MacroRows.at(row).exp);
  if (!ObjectSheet) {
    compiler_->ShowError(NoIndicatorDefinedText);
    return false;
  }
  std::string message;
  // Expansion may raise and the quiet compile only returns a failed code. Both end in `message`,
  // so one box at most is shown for a row.
  try {
    const std::string expanded = analysis::ExpandMacroFormula(name, formula, CollectMacros());
    const std::string code =
        compiler_->CompileFormulaQuiet(*ObjectSheet, "宏公式:" + name, expanded);
    if (calc::IsFailedCompile(code))
      message = "宏公式:" + name + "不合法!";
  } catch (const rtl::Exception &error) {
    message = error.Message;
  }
  if (message.empty())
    return true;
  compiler_->ShowError(message);
  return false;
}

// Skips the rows CollectMacros leaves out as well. The name is tested before the formula, so a
// clashing name is reported before anything is expanded with it.
bool TAreaDefinition::CheckMacros() {
  for (std::size_t row = 0; row < MacroRows.size(); ++row)
    if (!rtl::Trim(MacroRows[row].name).empty() &&
        (!CheckMacroName(row) || !CheckMacroFormula(row)))
      return false;
  return true;
}

// Macros come first because the indicator check expands them; a broken macro would otherwise show
// up as an error in some indicator.
bool TAreaDefinition::Validate() {
  return CheckMacros() && CheckIndicators() && CheckConditions();
}

std::vector<std::string> TAreaDefinition::IndicatorLines() const {
  std::vector<std::string> lines;
  for (const TAreaIndicatorRow &row : Indicators)
    lines.push_back(IndicatorLineText(row));
  return lines;
}

// Works in two passes: all lines are parsed into `parsed` first, and the rows are written only
// when each one succeeded. A bad line thus leaves the grid as it was. `messages` governs the
// object sheet and syntax errors, not the count mismatch.
bool TAreaDefinition::ApplyIndicatorLines(const std::vector<std::string> &lines, bool messages) {
  const std::string mismatch = IndicatorCountMessage(lines.size(), Indicators.size());
  if (!mismatch.empty()) {
    compiler_->ShowError(mismatch);
    return false;
  }
  if (!ObjectSheet) {
    if (messages)
      compiler_->ShowError(NoIndicatorDefinedText);
    return false;
  }
  const taskmodel::TFXQMacros macros = CollectMacros();
  std::vector<std::vector<std::string>> parsed;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string line = model::ExpandFxqMacros(lines[i], &macros);
    if (!ParseIndicatorLine(*compiler_, *ObjectSheet, line)) {
      if (messages)
        compiler_->ShowError("第" + std::to_string(i + 1) + "行的指标公式语法不正确!");
      return false;
    }
    parsed.push_back(SplitFields(line));
  }
  // Safe to index by line, as the counts were found equal above. Titles are not touched.
  for (std::size_t i = 0; i < parsed.size(); ++i) {
    Indicators[i].Formula = parsed[i][0];
    Indicators[i].Method = parsed[i][1];
    Indicators[i].Condition = parsed[i][2];
  }
  return true;
}

void TAreaDefinition::ApplyConditionLines(const std::vector<std::string> &lines) {
  for (std::size_t i = 0; i < Conditions.size(); ++i)
    Conditions[i].Formula = i < lines.size() ? lines[i] : std::string();
}

// The row counts come from the caller and may differ from what the area holds: rows beyond the
// stored entries are blanked, and entries beyond the rows are not read. Resizing instead of
// clearing keeps the titles.
void TAreaDefinition::LoadFrom(const taskmodel::TFXQ &area, std::size_t conditionRows,
                               std::size_t indicatorRows) {
  Conditions.resize(conditionRows);
  Indicators.resize(indicatorRows);
  for (std::size_t i = 0; i < conditionRows; ++i)
    Conditions[i].Formula = static_cast<int>(i) < area.CalcConditions.Count()
                                ? area.CalcConditions[static_cast<int>(i)]
                                : std::string();
  for (std::size_t i = 0; i < indicatorRows; ++i) {
    TAreaIndicatorRow &row = Indicators[i];
    const taskmodel::TFxqZb *zb = i < area.Zbs.size() ? area.Zbs[i].get() : nullptr;
    row.Formula = zb ? zb->zbname : "";
    row.Method = zb ? analysis::MethodNameOfIndex(zb->CalcMethod) : "";
    row.Condition = zb ? zb->ZbCondition : "";
  }
}

// Replaces the conditions and indicators of the area completely, so anything not in the rows is
// gone afterwards.
void TAreaDefinition::StoreInto(taskmodel::TFXQ &area) const {
  area.CalcConditions.Clear();
  for (const TAreaConditionRow &row : Conditions)
    area.CalcConditions.Add(rtl::Trim(row.Formula));
  area.Zbs.clear();
  for (const TAreaIndicatorRow &row : Indicators) {
    // A name that ParseStatMethod does not know leaves the 0, so the indicator is stored as a sum.
    int method = 0;
    ParseStatMethod(row.Method, method);
    area.AddIndicator(rtl::Trim(row.Formula), static_cast<std::uint8_t>(method)).ZbCondition =
        rtl::Trim(row.Condition);
  }
  // Bounds are inclusive, hence the minus one. With conditions in rows, 3 conditions and 2
  // indicators from Top 5 and Left 3 give Bottom 7 and Right 4; the other orientation gives Bottom
  // 6 and Right 5.
  const int c = static_cast<int>(Conditions.size());
  const int n = static_cast<int>(Indicators.size());
  taskmodel::TRect &r = area.FxqRect;
  r.Bottom = r.Top + (area.RowisCondition ? c : n) - 1;
  r.Right = r.Left + (area.RowisCondition ? n : c) - 1;
  area.exprpf = ObjectSheet ? ObjectSheet->Name : std::string();
}

namespace {

// All four borders belong to the area.
bool Inside(const taskmodel::TRect &r, int row, int col) {
  return row >= r.Top && row <= r.Bottom && col >= r.Left && col <= r.Right;
}

} // namespace

// Returns the first match in list order; the pointer stays owned by the sheet.
taskmodel::TFXQ *AreaAt(const taskmodel::TReport &sheet, int row, int col) {
  for (const auto &area : sheet.AnalysisAreas)
    if (Inside(area->FxqRect, row, col))
      return area.get();
  return nullptr;
}

// Requires a variable-length source for all kinds except standard and floating statistics.
// Existing areas are tried before a new one, and every way out either sets Area, sets Fresh or
// leaves a message.
TAreaChoice ChooseArea(model::TRPForm &sheet, bool rowIsCondition) {
  TAreaChoice choice;
  const int kind = sheet.SheetKind();
  choice.FromVarLenTable = kind != model::skStandardStat && kind != model::skFloatStat;
  std::string firstVarLen;
  // Takes the first variable-length sheet in project order; its code becomes the default source of
  // a new area.
  if (model::TRpProject *task = sheet.Project())
    for (int i = 0; i < task->SheetCount() && firstVarLen.empty(); ++i)
      if (model::TRPForm *other = task->Sheet(i); other && other->SheetKind() == model::skVarLength)
        firstVarLen = other->SheetCode();
  // Comes before the selection is read, so without such a table even an existing area is not
  // opened.
  if (choice.FromVarLenTable && firstVarLen.empty()) {
    choice.Message = NoVarLenTableText;
    return choice;
  }
  taskmodel::TReport &report = sheet.Report();
  const model::TRPdatagrid &grid = sheet.Grid();
  if (grid.HasBlockSelection()) {
    const model::TSel &sel = grid.Sel();
    // Both corners inside the same rectangle mean the whole block is inside, so a block covering
    // just part of an area still opens that area.
    for (const auto &area : report.AnalysisAreas)
      if (Inside(area->FxqRect, sel.Top, sel.Left) &&
          Inside(area->FxqRect, sel.Bottom, sel.Right)) {
        choice.Area = area.get();
        return choice;
      }
    // The new area is owned by the choice and is not added to the sheet here; dropping the choice
    // leaves the sheet as it was.
    auto fresh = std::make_unique<taskmodel::TFXQ>(&report, nullptr);
    fresh->FxqRect = {sel.Left, sel.Top, sel.Right, sel.Bottom};
    fresh->RowisCondition = rowIsCondition;
    if (!CanPlaceArea(report, *fresh)) {
      choice.Message = BadAreaBlockText;
      return choice;
    }
    if (choice.FromVarLenTable)
      fresh->exprpf = firstVarLen;
    choice.Fresh = std::move(fresh);
    return choice;
  }
  choice.Area = AreaAt(report, grid.CurRow(), grid.CurCol());
  if (!choice.Area)
    choice.Message = NoAreaAtCellText;
  return choice;
}

std::vector<TObjectEntry> ObjectEntries(model::TRPForm &sheet) {
  std::vector<TObjectEntry> entries;
  model::TRpProject *task = sheet.Project();
  model::TRPForm *info = task ? task->InfoSheet() : nullptr;
  // The entry is added even without a project or information sheet, then with a null Sheet, so
  // callers must test it.
  entries.push_back({AllBasicSheetsText, info ? &info->Report() : nullptr});
  for (int i = 0; task && i < task->SheetCount(); ++i)
    if (model::TRPForm *other = task->Sheet(i);
        other && other->IsRecordTable() && !other->IsAnalysisTable())
      entries.push_back({other->SheetCode() + "(" + other->Report().Alias + ")", &other->Report()});
  return entries;
}

namespace {

// The texts of the fixed main cells along one line before the area.
std::string FixedTexts(model::TRPForm &sheet, int fixedRow, int fixedCol, int count, bool down) {
  // Walks positions 1 to `count` down a column or along a row. Line breaks are dropped and
  // RemoveBlanks runs on the joined text, so the parts follow each other directly. A count of 0,
  // for an area at the very edge, gives an empty text.
  std::string text;
  for (int k = 1; k <= count; ++k) {
    const model::TRPCell *cell =
        down ? sheet.Grid().Cell(k, fixedCol) : sheet.Grid().Cell(fixedRow, k);
    if (cell && cell->IsMainCell() && cell->IsFixed())
      for (char c : cell->Text())
        if (c != '\r' && c != '\n')
          text += c;
  }
  return RemoveBlanks(text);
}

} // namespace

// Numbering starts at 1 at the area's left border, and the text is gathered from the Top - 1 rows
// above it.
std::vector<std::string> ColumnTitles(model::TRPForm &sheet, const taskmodel::TFXQ &area) {
  std::vector<std::string> titles;
  const taskmodel::TRect &r = area.FxqRect;
  for (int col = r.Left; col <= r.Right; ++col)
    titles.push_back(std::to_string(col - r.Left + 1) + "、【第" + model::ColumnLetters(col) +
                     "列】:" + FixedTexts(sheet, 0, col, r.Top - 1, true));
  return titles;
}

// With Top 5, row 6 gives "2、【第6行】" followed by the fixed texts of the Left - 1 columns before the
// area.
std::vector<std::string> RowTitles(model::TRPForm &sheet, const taskmodel::TFXQ &area) {
  std::vector<std::string> titles;
  const taskmodel::TRect &r = area.FxqRect;
  for (int row = r.Top; row <= r.Bottom; ++row)
    titles.push_back(std::to_string(row - r.Top + 1) + "、【第" + std::to_string(row) + "行】" +
                     FixedTexts(sheet, row, 0, r.Left - 1, false));
  return titles;
}

void ClearPercentUnitAdjust(taskmodel::TReport &sheet, const taskmodel::TFXQ &area) {
  // The conditions run along the height when rows are conditions, else along the width;
  // AreaCellAtOffset takes the indicator first and the condition second.
  const int conditions = area.RowisCondition ? model::AreaHeight(area) : model::AreaWidth(area);
  for (std::size_t i = 0; i < area.Zbs.size(); ++i)
    if (area.Zbs[i]->CalcMethod == taskmodel::cmPercent)
      for (int j = 0; j < conditions; ++j)
        if (taskmodel::TDataCell *cell =
                NumericDataCell(model::AreaCellAtOffset(sheet, area, static_cast<int>(i), j)))
          cell->IsUnitAdjust = false;
}

std::string RankRangeText(const taskmodel::TReport &sheet, const taskmodel::TFXQ &area,
                          std::size_t base, std::size_t rank) {
  const int count = area.RowisCondition ? model::AreaHeight(area) : model::AreaWidth(area);
  std::string text;
  int runStart = -1, last = -1;
  // Writes the open run, or nothing when there is none. It does not reset `runStart`; the loop
  // does that itself.
  auto close = [&]() {
    if (runStart < 0)
      return;
    const auto name = [&](int j) {
      const taskmodel::TCell *cell =
          model::AreaCellAtOffset(sheet, area, static_cast<int>(base), j);
      return model::CellNameOf(cell->Row + 1, cell->Col + 1);
    };
    text += (text.empty() ? "" : ",") + name(runStart) + ":" + name(last);
  };
  // If positions 0, 1 and 3 qualify, the gap at 2 closes the first run, and the text is
  // "cell0:cell1,cell3:cell3".
  for (int j = 0; j < count; ++j) {
    const bool both =
        NumericDataCell(model::AreaCellAtOffset(sheet, area, static_cast<int>(base), j)) &&
        NumericDataCell(model::AreaCellAtOffset(sheet, area, static_cast<int>(rank), j));
    if (!both)
      continue;
    if (runStart >= 0 && j != last + 1) {
      close();
      runStart = -1;
    }
    if (runStart < 0)
      runStart = j;
    last = j;
  }
  // The last run has no gap behind it and is written here; if no position qualified, the text
  // stays empty.
  close();
  return text;
}

std::vector<std::string> WriteRankFormulas(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                                           const taskmodel::TFXQ &area) {
  std::vector<std::string> failed;
  const int conditions = area.RowisCondition ? model::AreaHeight(area) : model::AreaWidth(area);
  for (std::size_t r = 0; r < area.Zbs.size(); ++r) {
    const taskmodel::TFxqZb &rank = *area.Zbs[r];
    if (!IsRank(rank.CalcMethod))
      continue;
    std::size_t b = 0;
    // Looks for the first indicator with the same formula that is not itself a rank. A rank
    // without such a base is passed over and does not appear in the returned titles.
    while (b < area.Zbs.size() &&
           (b == r || IsRank(area.Zbs[b]->CalcMethod) ||
            !rtl::SameText(rtl::Trim(area.Zbs[b]->zbname), rtl::Trim(rank.zbname))))
      ++b;
    if (b == area.Zbs.size())
      continue;
    // Built once per rank, as all its cells are ranked within the same range. Its filter matches
    // the test below, so a base cell that gets a formula always lies in the range.
    const std::string range = RankRangeText(sheet, area, b, r);
    for (int j = 0; j < conditions; ++j) {
      taskmodel::TCell *baseCell = model::AreaCellAtOffset(sheet, area, static_cast<int>(b), j);
      taskmodel::TCell *rankCell = model::AreaCellAtOffset(sheet, area, static_cast<int>(r), j);
      taskmodel::TDataCell *target = NumericDataCell(rankCell);
      // Cells that already have a formula keep it, so a repeated call fills only the empty ones.
      if (!NumericDataCell(baseCell) || !target || !target->FormulaZz.empty())
        continue;
      // A descending rank of base cell C5 over C5:C7 reads Rank(C5,"C5:C7",0); ascending ends in
      // 1.
      const std::string formula =
          "Rank(" + model::CellNameOf(baseCell->Row + 1, baseCell->Col + 1) + ",\"" + range +
          "\"," + (rank.CalcMethod == taskmodel::cmRankAsc ? "1" : "0") + ")";
      const std::string code = compiler.CompileFormula(sheet, rank.zbname + "排名", formula);
      if (calc::IsFailedCompile(code)) {
        // The failures of one rank follow each other, so comparing with the last title is enough
        // to list it once however many cells failed.
        if (failed.empty() || failed.back() != rank.zbname + "排名")
          failed.push_back(rank.zbname + "排名");
        continue;
      }
      // Formula text and compiled code are set together and only after success, so a failed
      // compile leaves the cell unchanged.
      target->FormulaZz = formula;
      target->FormulaHz = code;
    }
  }
  return failed;
}

} // namespace designer::formula
