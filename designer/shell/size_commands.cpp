/*
 * Lets the clerk type a row height, a column width or a margin of the grid for the current sheet.
 * Both handlers take the same path: they offer the present value, check the text that comes back
 * and only then change the sheet through AsOneStep. A cancelled or refused entry therefore opens
 * no undo operation and leaves the sheet unmodified.
 */
#include "designer/shell/size_commands.h"

#include "designer/common/design_boxes.h"
#include "designer/editor/sheet_view.h"
#include "designer/editor/size_dialogs.h"
#include "designer/model/model_sheet_undo.h"
#include "designer/shell/current_sheet.h"
#include "designer/shell/main_form.h"
#include "designer/shell/task_commands.h"
#include "designer/shell/task_window.h"
#include "designer/surface/print_geometry.h"
#include "designer/surface/size_units.h"
#include "platform/rtl/number_text.h"
#include "taskmodel/undo/undo_framework.h"

namespace designer::shell {

namespace {

inline constexpr const char *BadSizeText = "输入值非法";

// Runs the work inside one undo operation that records the sheet.
template <typename Work>
void AsOneStep(const char *description, editor::TRPForm &sheet, Work work) {
  taskmodel::BeginUndoOperation(description);
  // Recorded inside the operation but before the work runs; taken afterwards, the record would
  // already hold the new sizes.
  model::RecordSheetUndo(sheet.Sheet());
  work();
  taskmodel::EndUndoOperation(true);
  sheet.Surface().SetModified(true);
  sheet.viewport()->update();
}

} // namespace

TSizeCommands::TSizeCommands(TMainForm &frame, TTaskCommands &tasks) : tasks_(tasks) {
  frame.InstallCommand("SetRowH", [this] { LineSize(true); });
  frame.InstallCommand("SetColW", [this] { LineSize(false); });
  frame.InstallCommand("SetLeftSc", [this] { GridMargin(true); });
  frame.InstallCommand("SetTopSc", [this] { GridMargin(false); });
}

void TSizeCommands::LineSize(bool rows) {
  editor::TRPForm *sheet = CurrentSheetOfTask(tasks_);
  if (!sheet)
    return;
  model::TRPdatagrid &grid = sheet->Sheet().Grid();
  const model::TSel sel = grid.SelectionOrBlock();
  const int first = rows ? sel.Top : sel.Left;
  const int last = rows ? sel.Bottom : sel.Right;
  // Rows 2 to 4, for example, give "从2行到4行的行高：".
  const std::string caption = "从" + rtl::IntToStr(first) + (rows ? "行到" : "列到") +
                              rtl::IntToStr(last) + (rows ? "行的行高：" : "列的列宽：");
  // Only the current row or column supplies the offered value, though the new size goes to the
  // whole range from first to last.
  const int now = rows ? grid.RowHeight(grid.CurRow()) : grid.ColWidth(grid.CurCol());
  std::string text;
  if (!editor::InputSizeDialog(caption, rows ? "行高:" : "列宽:", rtl::IntToStr(now), 6, text))
    return;
  double value = 0;
  // Zero is accepted; only a negative value or text that does not parse is refused.
  if (!surface::IsCmText(text, &value) || value < 0) {
    common::ShowErrorTopmost(BadSizeText);
    return;
  }
  // The parsed value may have a fraction, while the grid takes whole sizes.
  const int size = surface::Nearest(value);
  AsOneStep(rows ? "设置行高" : "设置列宽", *sheet, [&] {
    if (rows)
      grid.SetRowHeights(first, last, size);
    else
      grid.SetColWidths(first, last, size);
    grid.CollapseSelection();
  });
}

void TSizeCommands::GridMargin(bool left) {
  editor::TRPForm *sheet = CurrentSheetOfTask(tasks_);
  if (!sheet)
    return;
  taskmodel::TReport &report = sheet->Sheet().Report();
  // A reference into the report: the assignment inside AsOneStep writes straight to the sheet, so
  // it must not happen before the undo record is taken.
  std::int32_t &offset = left ? report.GridOriginX : report.GridOriginY;
  std::string text;
  if (!editor::InputSizeDialog(left ? "输入左边空" : "输入上边空",
                               left ? "左边空:" : "上边空:", rtl::IntToStr(offset), 15, text))
    return;
  int value = 0;
  if (!surface::IsPointsText(text, &value) || value < 0) {
    common::ShowErrorTopmost(BadSizeText);
    return;
  }
  AsOneStep(left ? "左边空" : "上边空", *sheet, [&] { offset = value; });
}

std::unique_ptr<TSizeCommands> InstallSizeCommands(TMainForm &frame, TTaskCommands &tasks) {
  return std::make_unique<TSizeCommands>(frame, tasks);
}

} // namespace designer::shell
