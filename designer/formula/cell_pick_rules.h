// The rules of the design program's cell pick dialogs, without a window:
// the name a click on a sheet gives, the list of cell names that
// TFormSelcell builds from picks (checked against its option set), and the
// one data cell that TPickUpRpCEllForm takes (checked against its type
// set). Messages of the list checks go through the compiler's sink; the
// others are given back for the dialog to show.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "designer/formula/design_compiler.h"
#include "taskmodel/cells/sheet_cell.h"

namespace taskmodel {
class THeadMainCell;
class TMainCell;
class TReport;
class TRpSheet;
} // namespace taskmodel

namespace designer::formula {

inline constexpr const char *PickOtherSheetText = "不能拾取他表表元！";
inline constexpr const char *PickSeveralCellsText = "不能拾取多个表元！";
inline constexpr const char *PickForeignCellText = "不能拾取外表表元!";
inline constexpr const char *PickDataCellText = "必须拾取数据表元!";

// The message hub knows a designer sheet by its report: the design surface
// tells a pick with HubSheetOfReport(&sheet.Report()) and the block in the
// report's positions (TReport::CellAt).
taskmodel::TRpSheet *HubSheetOfReport(taskmodel::TReport *report);
taskmodel::TReport *ReportOfHubSheet(taskmodel::TRpSheet *sheet);

// A click on a header/footer data item goes through the hub as a block at
// no grid position: column -1, the row the item's index in the report's
// HeadCells. Dialogs that read only grid positions find no cell in it.
// HeadItemPick gives an empty block (no cell) for an item not in the list.
taskmodel::TCellRange HeadItemPick(const taskmodel::TReport &report,
                                   const taskmodel::THeadMainCell &item);
// The data item such a block names; nullptr for a grid block.
taskmodel::THeadMainCell *PickedHeadItem(const taskmodel::TReport &clicked,
                                         const taskmodel::TCellRange &block);
// The main cell a pick begins at: the item, or the grid block's main cell.
taskmodel::TMainCell *PickedMainCell(const taskmodel::TReport &clicked,
                                     const taskmodel::TCellRange &block);

// The name a pick on `clicked` gives a dialog of `target`: the cell where
// the block begins and, when it differs, ":" and the one where it ends (a
// data item's name); on another sheet each name follows the sheet code and
// "->". Empty when the block holds no cell.
std::string PickedCellName(const taskmodel::TReport &target, const taskmodel::TReport &clicked,
                           const taskmodel::TCellRange &block);

// What TFormSelcell keeps: the edit text "指标名称：" as the picks build it.
class TCellListPick {
public:
  // optionSet: "O" cells of other sheets, "Z" calculated indicators, "*"
  // every calculated indicator listed; the rest is the type set the
  // indicator checks take.
  TCellListPick(TDesignCompiler &compiler, taskmodel::TReport &sheet, std::string optionSet,
                bool multiple, std::string initial);

  std::string Text;

  bool Multiple() const { return multiple_; }
  taskmodel::TReport &Sheet() const { return sheet_; }
  bool CalcItemsAllowed() const;
  // The task's calculated indicators whose type letter is in the set.
  std::vector<std::string> CalcItemNames() const;

  // A picked name: emptied first when only one cell may be picked; a name
  // of another sheet is refused (PickOtherSheetText, given back) on a
  // variable-length sheet or without "O"; otherwise appended.
  std::string Picked(const std::string &name);
  // Adds the name unless the text holds it already as one of its names;
  // "B3:b3" counts as B3.
  // A list that fails the checks stays as it was (false).
  bool AppendCellName(const std::string &name);
  // Every name of the text (arrays expanded) passes the option set.
  bool ValidateCellText(std::string_view text, std::vector<std::string> *names = nullptr) const;
  // "确定": false with the checks' message shown, or PickSeveralCellsText
  // in `refusal`; true when the dialog may close.
  bool Accept(std::string &refusal) const;
  // The text without one trailing ",".
  std::string Result() const;

private:
  TDesignCompiler &compiler_;
  taskmodel::TReport &sheet_;
  std::string optionSet_;
  bool multiple_;
};

// The text of the sheet's fixed cell of that name (a title), empty for a
// data cell, a cell of another sheet or no cell.
std::string FixedCellText(const taskmodel::TReport &sheet, std::string_view name);

// TPickUpRpCEllForm's check of a text: empty when it is acceptable (blank
// included), else the message to show.
std::string CheckPickedCell(taskmodel::TReport &sheet, std::string_view text,
                            std::string_view typeSet);

} // namespace designer::formula
