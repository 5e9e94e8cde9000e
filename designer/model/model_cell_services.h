// Services of cells and grids that the sheet editor and the formula
// dialogs call: the expression of a data cell the formula dialog edits
// (FormulaKind), one formula filled over a row or column of blocks from
// its "$" template, pasting the exchange area, the border lines that
// neighbouring blocks share, and tests over blocks and selections.
//
// Compiling and tagging belong to the formula side: the calls that need
// them take them as TFormulaHooks, so the model stays below it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "designer/model/model_grid.h"

namespace designer::model {

inline constexpr const char *FormulaTypeMismatchText = "任务已注册,公式返回值与表元数据类型不同!";
inline constexpr const char *PasteNoDataText = "剪切板没有数据,无法粘贴!";
inline constexpr const char *PasteCaption = "粘贴";
inline constexpr const char *PasteTooSmallText =
    "粘贴区域小于复制区域，请重新选定复制区域或改变复制起始表元!";
inline constexpr const char *PasteTooSmallCaption = "粘贴越界错误";
inline constexpr const char *PasteEmptyAreaText = "数据交换区内没有数据,无法粘贴!";
inline constexpr const char *PasteUnlikeText = "您选择的区域与源区域不同构,无法粘贴!";
inline constexpr const char *PasteSkippedText = "共有%d处无法复制！";
inline constexpr const char *PasteSkippedCaption = "复制";

// The expression of a data cell being defined: 0 the calculation formula,
// 1 the default value, 2 the calculation condition. The main window sets
// it while the formula dialog is open.
enum : std::uint8_t { fkFormula = 0, fkDefaultValue = 1, fkCondition = 2 };
std::uint8_t FormulaKind();
void SetFormulaKind(std::uint8_t kind);

std::string CurrentFormulaText(const TRPData &data);
void SetCurrentFormulaText(TRPData data, const std::string &text);
void SetCurrentFormulaCode(TRPData data, const std::string &code);

struct TFormulaHooks {
  // The compiled code of a formula for the cell; empty or byte 3 when it
  // fails (the message shown already).
  std::function<std::string(TRPCell &cell, const std::string &text)> Compile;
  // The text with its cell-id tags.
  std::function<std::string(TRPCell &cell, const std::string &text)> Tag;
  // The formula's tokens after its calculated-indicator macros were
  // expanded; false when it does not expand or tokenise.
  std::function<bool(TRPCell &cell, const std::string &text, std::vector<std::string> &tokens)>
      Tokens;
  // The formula read as a sentence; raises rtl::Exception on an error.
  std::function<std::string(TRPCell &cell, const std::string &text)> Describe;
};

// "$" outside quotes becomes the number (asRowNumber) or its column
// letters; "($+k)" and "($-k)" the number moved by k.
std::string ExpandDollar(const std::string &pattern, int number, bool asRowNumber);
// The selection's reference: "C$" for a column of blocks, "$5" for a row,
// empty for another block; the current cell's name without a block.
std::string SelectionRef(const TRPdatagrid &grid);
// Stores a compiled expression of the current kind in the cell; false when
// the code is empty (the expression cleared) or refused on a locked task.
bool SetFormula(TRPCell &cell, const std::string &text, const std::string &code, bool retag,
                const TFormulaHooks &hooks);
// SetFormula with the cell recorded for undo first.
bool SetCellFormula(TRPdatagrid &grid, int row, int col, const std::string &text,
                    const std::string &code, bool retag, const TFormulaHooks &hooks);
// The template stored on the current cell or expanded along the selected
// column (row) of blocks; false stops the command (nothing more stored).
bool FillFormula(TRPdatagrid &grid, const std::string &pattern, const TFormulaHooks &hooks);
// Every block of the selection loses the expression of the current kind.
taskmodel::TRect ClearSelectionFormulas(TRPdatagrid &grid);

// The cells a formula names, given its tokens: full names, a range
// "X:Y" of the sheet spelled out (its first corner named by X itself);
// "@" skips the previous-period reference after it.
void ExpressionCellRefs(TRPCell &cell, const std::vector<std::string> &tokens,
                        std::vector<std::string> &names);
// The same from the text; nothing when it does not tokenise.
void ExpressionCellRefs(TRPCell &cell, const std::string &text, std::vector<std::string> &names,
                        const TFormulaHooks &hooks);
// A calculated cell's formula as the clerk reads it: "利润总额=收入-成本",
// with "B5=B3-B4" and a line break in front when the two differ; empty
// for a cell that is not calculated or whose formula cannot be read.
std::string FormulaDisplayText(TRPCell &cell, const TFormulaHooks &hooks);

// --- Exchange area and pasting ---------------------------------------------------------

// The copied block: its cells' edge bits and their main cells' content.
struct TExchangeArea {
  std::vector<std::vector<std::uint8_t>> Edges; // [row][col]
  std::vector<std::vector<const TRPCell *>> Cells;
  int BlockRows = 0;
  int BlockCols = 0;
  bool Empty() const { return BlockRows == 0 || BlockCols == 0; }
  // Copies a block-aligned rectangle of the grid (the cells are read when
  // pasted, so the grid stays as it is meanwhile).
  static TExchangeArea Of(const TRPdatagrid &grid, const TSel &rect);
};

// The parts of a cell a copy carries (the bits of the copy mask).
enum : std::int32_t { cpBorders = 1, cpData = 2, cpLayout = 4, cpText = 8 };
// Copies the parts of `source` the mask names into `cell`, which may lie
// on another sheet: always the kind, the extension map (the property
// text) and the diagonal lines and labels;
// the edge bits when asked (the caller relinks the blocks afterwards).
void CopyCellParts(TRPCell &cell, const TRPCell &source, std::int32_t mask, bool copyEdges);
// Copies each pair's source into its target cell by the mask, the sheet
// recorded for undo first; a target that is also a later pair's
// source is written only after that pair read it. Marks the sheet
// modified when a pair was copied.
void PasteCellPairs(TRPdatagrid &grid,
                    const std::vector<std::pair<const TRPCell *, TRPCell *>> &pairs,
                    std::int32_t mask);

bool PasteTargetRange(const TRPdatagrid &grid, const TExchangeArea &area, int row, int col,
                      int &right, int &bottom);
// Pastes when the rectangle's blocks are built like the area's; the
// places that cannot be copied (cells of the parent task, data cells on
// a locked task) are counted in one box. False when nothing was pasted.
bool PasteBlock(TRPdatagrid &grid, const TExchangeArea &area, int left, int right, int top,
                int bottom);
bool PasteAt(TRPdatagrid &grid, const TExchangeArea &area, int col, int row);

// --- Shared edges: sides 1 left, 2 right, 3 top, 4 bottom ------------------------------------
bool EdgeFitsNeighbours(const TRPCell &cell, int side);
bool PushEdgeToNeighbours(TRPCell &cell, int side);
bool PullEdgeFromNeighbours(TRPCell &cell, int side);

// --- Definitions, fonts and alignment ---------------------------------------------------------
// The type text of another letter with the definition's width and decimals.
std::string TypeTextOfLetter(const TRPData &data, char letter);
// The field name, or the cell's name when it has none.
std::string DataFieldName(const TRPData &data, const TRPCell &cell);
// One part of the font from `font`: 0 name, 1 size, 2-4 bold, italic,
// underline on, 5-7 off, 8 the whole font, 9 the colour.
void ApplyFontPart(TRPCell &cell, const taskmodel::TCellFont &font, int part);
// A fixed cell centred and wrapped; others unwrapped, aligned by type (C
// and E left, I and N right, others centred).
void SetDefaultAlignment(TRPCell &cell);

// --- Tests -----------------------------------------------------------------------------------
bool BlockHasNumericCells(const TRPdatagrid &grid, const TSel &rect);
bool AllSelectedCalculated(const TRPdatagrid &grid);
bool IsCodeBoundCharCell(const TRPdatagrid &grid, int row, int col);
bool IsNumericDataCell(const TRPCell &cell);
bool IsNumericValueCell(const TRPCell &cell);
// A fixed cell of a basic or analysis sheet (not an information table):
// the cells that carry the keys of a linked variable-length table.
bool MayLinkPlanar(const TRPCell &cell);
// The task shows print colours.
bool IsPrintColorView(const TRPCell &cell);

} // namespace designer::model
