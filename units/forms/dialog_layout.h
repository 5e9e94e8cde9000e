// The layout the small dialogs of the reporting units share: a form of
// labelled rows above a row of "确定" and "取消" wired to accept and reject.
#pragma once

class QDialog;
class QFormLayout;
class QPushButton;

namespace units::forms {

// Lays the form out on the dialog with the button row below it; the
// button "确定".
QPushButton *LayOutFormDialog(QDialog &dialog, QFormLayout *form);

} // namespace units::forms
