// The picking side of the cell-picking hand-shake (pick_texts.h): a copy
// of the design program started in cell-pick mode tells its caller once
// that it is ready, sends the cells the clerk picks (one cell, or the
// integer and floating cells of a Shift-extended block, row by row), and
// tells when its task window closes. Every text goes to the caller's
// channel "brannick.<caller pid>" and carries the run's token; nothing is
// acknowledged and a caller that does not listen loses the texts.
#pragma once

#include <QObject>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace designer::model {
class TRPCell;
class TRPForm;
} // namespace designer::model

namespace designer::surface {
class TSheetSurface;
}

namespace designer::shell {

class TMainForm;
class TTaskCommands;

// Sends the text to the caller of the command line and waits for it to be
// taken (at most a few seconds).
void SendCallerText(const std::string &text);
// "cmd=<cmd>;param=<param>" (with the token).
void SendCallerCommand(const std::string &cmd, const std::string &param);
// The sheet's code as the caller reads it: its file's name, upper case.
std::string PickSheetCode(const surface::TSheetSurface &surface);

// The data cells of the block "<cell>:<cell>" whose type letter is one of
// `dataTypes`, row by row, each merged block once by its main cell; empty
// when a corner cannot be read.
std::vector<model::TRPCell *> ListCellsInBlock(const model::TRPForm &sheet,
                                               const std::string &blockText,
                                               const std::string &dataTypes);
// The text a click on the cell at (row, col) sends; empty when it sends
// nothing (analysis and variable-length sheets, no data cell).
std::string PickedCellText(const surface::TSheetSurface &surface, int row, int col);
// The text of a Shift-extended block: its integer and floating cells joined
// by ":"; empty when it sends nothing.
std::string PickedBlockText(const surface::TSheetSurface &surface, const std::string &blockText);
// Send those texts when there is one; true when something was sent.
bool SendPickedCell(const surface::TSheetSurface &surface, int row, int col);
bool SendPickedBlock(const surface::TSheetSurface &surface, const std::string &blockText);

// The picker's run: once its command-line task has opened, the ready text
// (once per run); at each close of the task window the close text. Made
// by the start-up in cell-pick mode; it lives as long as the frame.
class TCellPickerRun : public QObject {
public:
  TCellPickerRun(TMainForm &frame, TTaskCommands &commands);
  ~TCellPickerRun() override;
  bool ReadySent() const { return readySent_; }

private:
  void Opened();

  TTaskCommands &commands_;
  bool readySent_ = false;
};

} // namespace designer::shell
