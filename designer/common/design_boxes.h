// The design program's message boxes. The boxes themselves are windows, so
// the program installs the function that shows one (SetDesignerBoxFunction,
// filled by designer/shell with common::widgets::ShowMessageBox); the
// routines here fix their texts, captions and kinds. Every box is top-most.
// Without a box function a box answers as if closed (No, Cancel).
#pragma once

#include <functional>
#include <string>
#include <string_view>

class QWidget;

namespace designer::common {

// text, caption, lib::MB_* kind, owner (nullptr: the main window) -> answer
using TDesignerBoxFunction = std::function<int(std::string_view text, std::string_view caption,
                                               unsigned kind, QWidget *owner)>;
void SetDesignerBoxFunction(TDesignerBoxFunction show);

// A box of the given caption: BoxError (OK, error icon), BoxYesNo and
// BoxYesNoCancel (question icon). 0 Yes or OK, 1 No, 2 Cancel; a box
// closed without an answer gives the last of its choices.
enum TDesignerBoxKind { BoxError, BoxYesNo, BoxYesNoCancel };
int ShowDesignerBox(std::string_view text, std::string_view caption, TDesignerBoxKind kind);

void ShowErrorTopmost(std::string_view text);
void ShowInfoTopmost(std::string_view text, std::string_view caption);
bool AskYesNoTopmost(std::string_view text);
bool AskYesNoOwned(QWidget *owner, std::string_view text);
// 0 Yes, 1 No, 2 Cancel (also for a box closed by Escape).
int AskYesNoCancelOwned(QWidget *owner, std::string_view text);
// A box of any kind and caption; the raw answer (lib::ID*), Cancel when it
// has one and No otherwise for a box closed unanswered.
int AskTopmost(std::string_view text, std::string_view caption, unsigned kind,
               QWidget *owner = nullptr);
void ShowDbStructureLocked();
void ShowParentCellLocked();
void ShowFloatCellFixedError();

// Errors that escape a command: the silent stops ("abort", "cancel", an
// empty text) stay silent, any other is shown with ShowErrorTopmost, so a
// failed write never looks like success.
void ShowCommandError(std::string_view message);

// "<feature>属于<part>部分，本版本尚未提供。"
std::string MissingPartText(std::string_view feature, std::string_view part);

} // namespace designer::common
