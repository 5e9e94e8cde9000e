/*
 * Turns picks in a sheet into texts and sends them to the process named on the command line.
 * TCellPickerRun hooks into the frame, the task commands and the messenger hub; a pick arrives
 * from the hub as a cell range, is told apart as one block or several, and goes through
 * SendPickedCell or SendPickedBlock. Those build the text first and send nothing when it is empty.
 * SendCallerCommand adds the run's token and SendCallerText does the sending, so without a caller
 * the whole chain runs but nothing leaves the program.
 */
#include "designer/shell/cell_picker.h"

#include "designer/common/cell_names.h"
#include "designer/common/command_line.h"
#include "designer/common/design_folders.h"
#include "designer/common/pick_texts.h"
#include "designer/editor/sheet_view.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_sheet.h"
#include "designer/shell/main_form.h"
#include "designer/shell/task_commands.h"
#include "designer/shell/task_window.h"
#include "designer/surface/sheet_surface.h"
#include "platform/gbk/gbk.h"
#include "platform/win/local_channel.h"
#include "taskmodel/hub/messenger.h"

#include <unistd.h>

namespace designer::shell {

namespace dc = designer::common;

namespace {

bool SendsNothing(const model::TRPForm &sheet) {
  return sheet.IsAnalysisTable() || sheet.SheetKind() == model::skVarLength;
}

// The colon only separates names here and does not mean a range: cells X, Y and Z give "X:Y:Z". An
// empty list gives an empty string, which PickedBlockText reads as nothing to send.
std::string JoinNames(const std::vector<model::TRPCell *> &cells) {
  std::string joined;
  for (const model::TRPCell *cell : cells) {
    if (!joined.empty())
      joined += ':';
    joined += cell->CellName();
  }
  return joined;
}

} // namespace

void SendCallerText(const std::string &text) {
  const dc::TDesignerCommandLine &line = dc::DesignerCommandLine();
  // A window number of zero or less means there is no caller, and the text is dropped without a
  // word.
  if (line.CallerWindow <= 0)
    return;
  // The caller handles each text before the next one goes.
  win::SendLocalText(std::string(DesignerChannelKind) + "." + std::to_string(line.CallerWindow),
                     text, 5000);
}

void SendCallerCommand(const std::string &cmd, const std::string &param) {
  SendCallerText(dc::PickCommandText(cmd, param, dc::DesignerCommandLine().PickToken));
}

std::string PickSheetCode(const surface::TSheetSurface &surface) {
  // A surface without a file falls back on the sheet's own code, put in upper case here.
  return surface.SheetFile.empty() ? gbk::UpperCase(surface.SheetCode())
                                   : dc::SheetCodeOfFile(surface.SheetFile);
}

std::vector<model::TRPCell *> ListCellsInBlock(const model::TRPForm &sheet,
                                               const std::string &blockText,
                                               const std::string &dataTypes) {
  std::vector<model::TRPCell *> cells;
  const std::size_t colon = blockText.find(':');
  if (colon == std::string::npos)
    return cells;
  // Plain names only: a corner naming a sheet is not read.
  const dc::TSheetCodeLookup noSheets = [](std::string_view) { return false; };
  int row1 = 0, col1 = 0, row2 = 0, col2 = 0;
  // Upper-casing lets names in small letters be read too. If either corner fails, the list stays
  // empty, just as it does without a colon.
  if (!dc::ParseCellName(gbk::UpperCase(blockText.substr(0, colon)), row1, col1, noSheets) ||
      !dc::ParseCellName(gbk::UpperCase(blockText.substr(colon + 1)), row2, col2, noSheets))
    return cells;
  const model::TRPdatagrid &grid = sheet.Grid();
  // The corners may come in any order: (5, 4) and (2, 1) run over rows 2 to 5 and columns 1 to 4,
  // both ends included.
  for (int row = std::min(row1, row2); row <= std::max(row1, row2); ++row)
    for (int col = std::min(col1, col2); col <= std::max(col1, col2); ++col) {
      // Only main cells count, so a merged block is listed once, and one whose main cell lies
      // outside the range is not listed at all.
      if (!grid.IsMainCell(row, col))
        continue;
      model::TRPCell *cell = grid.Cell(row, col);
      if (cell && !cell->IsFixed() && dataTypes.find(cell->Data().DataKind()) != std::string::npos)
        cells.push_back(cell);
    }
  return cells;
}

std::string PickedCellText(const surface::TSheetSurface &surface, int row, int col) {
  const model::TRPForm &sheet = surface.Sheet();
  if (SendsNothing(sheet))
    return {};
  int mainRow = row, mainCol = col;
  // A click may land on a covered part of a merged block; the block's main cell carries the name
  // and the data, so the lookup goes there first.
  sheet.Grid().MainCellOf(row, col, mainRow, mainCol);
  const model::TRPCell *cell = sheet.Grid().Cell(mainRow, mainCol);
  if (!cell || cell->Kind() != model::ckDataCell)
    return {};
  return PickSheetCode(surface) + "->" + cell->CellName();
}

std::string PickedBlockText(const surface::TSheetSurface &surface, const std::string &blockText) {
  if (SendsNothing(surface.Sheet()))
    return {};
  const std::string names = JoinNames(ListCellsInBlock(surface.Sheet(), blockText, "IN"));
  return names.empty() ? std::string() : PickSheetCode(surface) + "->" + names;
}

bool SendPickedCell(const surface::TSheetSurface &surface, int row, int col) {
  const std::string param = PickedCellText(surface, row, col);
  if (param.empty())
    return false;
  SendCallerCommand("selectcell", param);
  return true;
}

bool SendPickedBlock(const surface::TSheetSurface &surface, const std::string &blockText) {
  const std::string param = PickedBlockText(surface, blockText);
  if (param.empty())
    return false;
  SendCallerCommand("selectcell", param);
  return true;
}

TCellPickerRun::TCellPickerRun(TMainForm &frame, TTaskCommands &commands) : commands_(commands) {
  frame.SetTaskFolderOpener([this](const std::string &folder) {
    if (commands_.OpenTaskFolder(folder) && commands_.Window())
      Opened();
  });
  commands_.WindowClosed = [] { SendCallerCommand("close", ""); };
}

// The hub's handler captures this object, so it must be taken off before the object goes.
TCellPickerRun::~TCellPickerRun() {
  commands_.WindowClosed = nullptr;
  taskmodel::Messenger().SetCellPickHandler(nullptr);
}

// Runs after each successful opening, but only the first does anything. The handler stays in place
// for later openings, because it asks for the task window and its current sheet anew at each pick.
// It is set before the ready text goes out, so a caller that answers at once finds picking already
// working.
void TCellPickerRun::Opened() {
  if (readySent_)
    return;
  readySent_ = true;
  // The sheet's clicks come through the hub (the surface's mouse tells it
  // the block under a click, a Shift-extended one as a whole): one block
  // sends its cell, a larger one its integer and floating cells.
  taskmodel::Messenger().SetCellPickHandler(
      [this](taskmodel::TRpSheet *, taskmodel::TCellRange range) {
        TChildForm *window = commands_.Window();
        editor::TRPForm *sheet = window ? window->CurrentSheetWindow() : nullptr;
        if (!sheet || range.Col < 0 || range.RowSpan < 1 || range.ColSpan < 1)
          return;
        // The hub counts rows and columns from 0, the grid from 1. Row 2 with a span of 3 gives
        // top 3 and bottom 5.
        const int top = range.Row + 1, left = range.Col + 1;
        const int bottom = top + range.RowSpan - 1, right = left + range.ColSpan - 1;
        int blockBottom = 0, blockRight = 0;
        sheet->Sheet().Grid().BlockFarCorner(top, left, blockBottom, blockRight);
        // The range is a single block when it ends exactly at the far corner of the block at its
        // top left. If that block covers rows 3 to 4 and columns 2 to 3, a range ending at (4, 3)
        // sends one cell, while one ending at (5, 3) goes out as a list.
        if (blockBottom == bottom && blockRight == right)
          SendPickedCell(sheet->Surface(), top, left);
        else
          SendPickedBlock(sheet->Surface(),
                          model::CellNameOf(top, left) + ":" + model::CellNameOf(bottom, right));
      });
  SendCallerText(dc::PickReadyText(getpid(), dc::DesignerCommandLine().PickToken));
}

} // namespace designer::shell
