// The "确定" and "取消" row under a dialog's content: buttons named
// "okButton" and "cancelButton" (tests find them by name) that accept and
// reject the dialog.
#pragma once

class QBoxLayout;
class QDialog;
class QPushButton;

namespace common::widgets {

// Adds the row to the layout; returns the OK button.
QPushButton *AddOkCancelButtons(QDialog &dialog, QBoxLayout &layout);

} // namespace common::widgets
