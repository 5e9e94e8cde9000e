// The rules of the analysis-area definition dialog without its window: the
// statistic methods by name and code, the indicator and condition rows as
// the grids hold them, their checks against the object sheet (the sheet
// whose cells the indicators take), the text form of the indicator rows,
// the macro rows and what a stored area becomes. Every check shows one
// message through the compiler's error box (ShowError) or the compiler's
// own report and returns false.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "designer/formula/design_compiler.h"
#include "taskmodel/analysis/analysis_areas.h"

namespace designer::model {
class TRPForm;
}

namespace designer::formula {

inline constexpr const char *BadStatMethodText = "非法统计方法";
inline constexpr const char *NoRankBaseText = "未发现排名指标:";
inline constexpr const char *IndicatorCountMismatchText = "指标数目和划定的分析区不符!";
inline constexpr const char *MacroDollarText = "宏定义的名称不能包含$符号!";
inline constexpr const char *NoIndicatorDefinedText = "指标定义不正确!";
inline constexpr const char *UnknownMethodCode = "Unkown";
inline constexpr const char *NoVarLenTableText = "任务内没有变长表,不能定义分析区!";
inline constexpr const char *BadAreaBlockText =
    "你选择的块是非法的分析区块，或块中已经包含分析区！";
inline constexpr const char *NoAreaAtCellText = "该表元没对应相应的分析项的定义！";
inline constexpr const char *AreaModifiedText = "分析区已修改,是否保存?";
inline constexpr const char *AreaCaption = "分析区";
inline constexpr const char *AllBasicSheetsText = "全部基本表";

// The name trimmed and upper-cased: empty gives 0 (求和), a method name its
// value; false for anything else (codes are no names).
bool ParseStatMethod(std::string_view text, int &value);
// SUM .. PM2 of a name; "Unkown" for a text that is no name.
std::string StatMethodCode(std::string_view name);
// The value of a code compared exactly; -1 when none.
int StatMethodCodeIndex(std::string_view code);

// One data row of the indicator grid and of the condition grid.
struct TAreaIndicatorRow {
  std::string Title, Formula, Method, Condition;
};
struct TAreaConditionRow {
  std::string Title, Formula;
};

// CODE(formula) or CODE(formula,condition); a blank formula shows as 0.
std::string IndicatorLineText(const TAreaIndicatorRow &row);
// Empty when the counts agree; else the message with "少n个指标" or
// "多了n个指标".
std::string IndicatorCountMessage(std::size_t lines, std::size_t rows);
// "$zk" (case ignored) becomes "(" + the trimmed formula of row k + ")",
// or nothing when that row is blank or missing; rows count from 1.
std::string ExpandIndicatorRefs(std::string text, const std::vector<std::string> &formulas);

class TAreaDefinition {
public:
  // The area's own sheet; the object sheet is chosen afterwards.
  TAreaDefinition(TDesignCompiler &compiler, taskmodel::TReport &areaSheet);

  taskmodel::TReport &AreaSheet() const { return *areaSheet_; }
  // Nullptr until chosen; indicators must come from one variable-length
  // table when it is one.
  taskmodel::TReport *ObjectSheet = nullptr;
  bool FromVarLenTable() const;

  std::vector<TAreaIndicatorRow> Indicators;
  std::vector<TAreaConditionRow> Conditions;
  // As typed: name, formula, note.
  taskmodel::TFXQMacros MacroRows;

  // The grids from a stored area (its indicators and conditions, titles
  // kept where rows remain) and back into it: the rectangle follows the
  // counts from its top-left corner, exprpf is the object sheet's code.
  void LoadFrom(const taskmodel::TFXQ &area, std::size_t conditionRows, std::size_t indicatorRows);
  void StoreInto(taskmodel::TFXQ &area) const;

  // One indicator text; `sourceCode` gets the sheet its values come from.
  bool CheckIndicator(std::string_view text, std::string &sourceCode, int method);
  bool CheckIndicators();
  bool CheckConditions();
  bool CheckMacroName(std::size_t row);
  bool CheckMacroFormula(std::size_t row);
  bool CheckMacros();
  // Macros, indicators, conditions, stopping at the first failure.
  bool Validate();

  // The text page of the indicators and its way back: every line must
  // parse (messages name the first that does not) and the counts agree.
  std::vector<std::string> IndicatorLines() const;
  bool ApplyIndicatorLines(const std::vector<std::string> &lines, bool messages);
  // Line i to row i; missing lines empty their rows, surplus ones drop.
  void ApplyConditionLines(const std::vector<std::string> &lines);

  // The named macros of the rows, trimmed.
  taskmodel::TFXQMacros CollectMacros() const;

private:
  std::string Expanded(std::string_view text) const;
  taskmodel::TMainCell *ObjectCell(std::string_view name) const;

  TDesignCompiler *compiler_;
  taskmodel::TReport *areaSheet_;
};

// The area the dialog opens on the sheet: the one covering the whole block
// selection or, without a block, the current cell; a new one on a block
// that can hold it (its orientation `rowIsCondition`, its source the first
// variable-length table when the indicators must come from one). Empty
// `message` on success; `Area` stays null and `Fresh` is made for a new
// one.
struct TAreaChoice {
  taskmodel::TFXQ *Area = nullptr;
  std::unique_ptr<taskmodel::TFXQ> Fresh;
  bool FromVarLenTable = false;
  std::string Message;
};
TAreaChoice ChooseArea(model::TRPForm &sheet, bool rowIsCondition);
// The area holding that grid cell; nullptr when none does.
taskmodel::TFXQ *AreaAt(const taskmodel::TReport &sheet, int row, int col);
// The object list: the information sheet ("全部基本表"), then the
// variable-length tables that are no analysis sheets, "code(alias)".
struct TObjectEntry {
  std::string Text;
  taskmodel::TReport *Sheet = nullptr;
};
std::vector<TObjectEntry> ObjectEntries(model::TRPForm &sheet);
// "n、【第X列】:text" and "n、【第r行】text" from the fixed cells above and
// left of the area.
std::vector<std::string> ColumnTitles(model::TRPForm &sheet, const taskmodel::TFXQ &area);
std::vector<std::string> RowTitles(model::TRPForm &sheet, const taskmodel::TFXQ &area);

// The numeric data cells of the area's percentage indicators take no part
// in the rounding balance.
void ClearPercentUnitAdjust(taskmodel::TReport &sheet, const taskmodel::TFXQ &area);

// The rank range of a rank indicator over its base: the base cells where
// both are numeric data cells, in runs of consecutive positions written
// "first:last" and joined by ",".
std::string RankRangeText(const taskmodel::TReport &sheet, const taskmodel::TFXQ &area,
                          std::size_t base, std::size_t rank);
// The rank formulas of a standard statistics sheet's area: each rank
// indicator's cells without a formula get "Rank(base cell,"range",1|0)".
// Returns the titles of the rank indicators whose formula did not compile,
// so that the caller can say which were left out.
std::vector<std::string> WriteRankFormulas(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                                           const taskmodel::TFXQ &area);

} // namespace designer::formula
