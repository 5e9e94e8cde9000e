// What the formula side hands to earlier parts of the system when a
// program starts: the formula editor behind the code dialogs' "..." button
// the maker of a task's audit notes report (with the definition the
// program supplies when its folder lacks one) and the check transfer of
// task structure copies.
#pragma once

#include <string>

#include "taskmodel/task/task.h"

class QWidget;

namespace calc::forms {

inline constexpr const char *CodeRootFormulaCaption = "子树根节点";

// The formula editor on the task's unit-list report, captioned
// "子树根节点", for any result type; false (formula unchanged) when the
// task has no open unit-list report or the user cancels.
bool EditCodeRootFormula(taskmodel::TTask &task, std::string &formula, QWidget *owner);

// Called once at start-up with the program's folder.
void InstallFormulaSide(const std::string &programFolder);

} // namespace calc::forms
