// The layout the small dialogs of the reporting units share: a form of
// labelled rows above a row of "确定" and "取消" wired to accept and reject.
#pragma once

class QDialog;
class QFormLayout;

namespace units::forms {

// Lays the form out on the dialog with the button row below it.
void LayOutFormDialog(QDialog &dialog, QFormLayout *form);

} // namespace units::forms
