// The indicators of list-query and horizontal-list columns, without a
// window: the one-indicator edit ("编辑指标"), the grid the batch dialog
// ("批量指标拾取") makes of a selected block, the moves of its picks and
// pastes, the check of a picked name with its type hint, and writing the
// entries into the cells. The list check is the runtime's
// (analysis::CheckIndicatorRefs) over the designer's compiler.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "designer/formula/design_compiler.h"
#include "designer/model/model_grid.h"
#include "taskmodel/cells/task_indicators.h"

namespace designer::model {
class TRPCell;
class TRPForm;
} // namespace designer::model

namespace designer::formula {

inline constexpr const char *ZbEmptyText = "指标不能为空！";
inline constexpr const char *ZbFormulaTitle = "指标公式";
inline constexpr const char *BlockFixedCellText =
    "不合法的表元块:拾取区域只有第一行和第一列允许为固定表元!";
inline constexpr const char *BlockMergedCellText = "无法批量拾取合并表元";
inline constexpr const char *BlockZbChangedText = "指标已修改,您要保存吗?";
inline constexpr const char *ListPickCaption = "拾取清单列表指标";
inline constexpr const char *HoriListPickCaption = "拾取横向列表指标";
inline constexpr const char *ListPickTypes = "CDHINOPZ";
inline constexpr const char *HoriListPickTypes = "CDHINOZ";

// "确定" of the indicator dialog: a blank expression is refused with
// ZbEmptyText in `refusal`, one that does not compile on the sheet with
// the compiler's own message (refusal empty); only then the indicator
// takes the trimmed text and the method of the name (ZbMethodIndex).
bool AcceptZbEdit(TDesignCompiler &compiler, taskmodel::TReport &sheet, std::string_view expression,
                  std::string_view methodName, taskmodel::TZb &zb, std::string &refusal);

// The first message of the indicators as a list of `source`: over a
// variable-length sheet its own data cells and formulas, otherwise data
// cells of basic sheets, total-row cells and formulas. Empty when all pass.
std::string CheckListIndicators(TDesignCompiler &compiler, taskmodel::TReport &source,
                                const std::vector<std::string> &expressions);

// The cell's data type and width follow its indicator: a calculated
// indicator's type; a cell or header object named on `source` (or on the
// sheet its "SHEET->" names) lends its definition, formulas left out;
// else the type the expression compiles to on `source` (a changed type
// with its default width); the scheme's colours after.
void TypeCellByExpression(TDesignCompiler &compiler, taskmodel::TReport &source,
                          model::TRPCell &cell, std::string_view expression);

// "指标必须为数据表页的整型 浮点型以及计算指标且不能为变长表数据表元!" and the
// like for a set of type letters; empty when no type word and no "Z".
std::string BlockZbTypeHint(std::string_view allowed);
// A picked name: without "O" no name of another sheet; otherwise it must
// be an indicator of the set on basic sheets. The refusal, else empty.
std::string CheckPickedZbName(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                              std::string_view name, std::string_view allowed);

struct TBlockZbEntry {
  model::TRPCell *Cell = nullptr; // the main cell the entry stands for
  bool Fixed = false;
  std::string Text;
};

// The block as the dialog's grid: row 0 and column 0 are its fixed header;
// an extra thin row or column stands in for a header the block lacks.
class TBlockZbGrid {
public:
  // Empty when the block may be picked, else the refusal.
  static std::string CheckBlock(const model::TRPdatagrid &grid, const model::TSel &block);
  TBlockZbGrid(model::TRPForm &sheet, const model::TSel &block);

  int Rows() const { return rows_; }
  int Cols() const { return cols_; }
  bool ExtraRow() const { return extraRow_; }
  bool ExtraCol() const { return extraCol_; }
  const model::TSel &Block() const { return block_; }
  TBlockZbEntry &At(int row, int col) { return entries_[Index(row, col)]; }
  const TBlockZbEntry &At(int row, int col) const { return entries_[Index(row, col)]; }
  bool Selectable(int row, int col) const;
  // Sheet pixels of a grid line (the extra ones 5).
  int ColWidth(int col) const;
  int RowHeight(int row) const;

  int Row = 0;
  int Col = 0;
  bool HasCurrent() const { return Selectable(Row, Col); }

  // The name into the current entry, then on: down on a grid of one
  // column, else right and to the next row's first after the last; the
  // last entry stays current.
  void Picked(const std::string &name);
  // Lines along the current row when the entry right of it is selectable,
  // else down its column, up to the first entry that is not. How many
  // entries were filled.
  int Paste(std::string_view text);

  // The entries holding a value cell, row by row.
  std::vector<TBlockZbEntry *> ValueEntries();

private:
  std::size_t Index(int row, int col) const { return static_cast<std::size_t>(row * cols_ + col); }

  model::TRPForm &sheet_;
  model::TSel block_;
  bool extraRow_ = false;
  bool extraCol_ = false;
  int rows_ = 0;
  int cols_ = 0;
  std::vector<TBlockZbEntry> entries_;
};

// The indicators opened in the formula dialog, kept with their methods.
using TBlockZbItems = std::map<const model::TRPCell *, std::unique_ptr<taskmodel::TZb>>;

// Writes the entries into the cells (each recorded for undo): a text makes
// or keeps the cell's indicator with that expression (an item's method),
// typed by it; an empty text removes the cell's linked object. Nothing
// changes and the first message is given back when the list check fails.
std::string ApplyBlockIndicators(TDesignCompiler &compiler, taskmodel::TReport &source,
                                 TBlockZbGrid &grid, const TBlockZbItems &items);

} // namespace designer::formula
