// Message boxes with the system's box types and answers, owned by the
// window the clerk works in. Texts are GBK and converted at this edge.
#pragma once

#include <string>
#include <string_view>

#include "lib/class/message_box_kinds.h"

class QWidget;

namespace common::widgets {

// The window that owns a box when the caller names none: the window of the
// control with the keyboard focus, else the active window (may be nullptr).
QWidget *GetOwnerWindow();
// A modal message box owned by the given window (GetOwnerWindow when none);
// the control that had the focus gets it back afterwards. Returns the
// answer; closing the box answers Cancel where the box has it, No for a
// yes/no question, else the first button's answer. Runs through RunDialog.
int ShowMessageBox(std::string_view text, std::string_view caption, unsigned type,
                   QWidget *owner = nullptr);
// OK only, no caption.
void ShowPlainMessage(std::string_view text);
// The computer name; when none can be had, the system error number is shown
// in a plain message box and the result is empty.
std::string GetComputerNameText();

} // namespace common::widgets
