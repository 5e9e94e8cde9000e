/*
 * Holds one process-wide set of callbacks and forwards the model's requests to them. An unset
 * callback yields an empty string, false or no action, so callers need no check of their own.
 */
#include "designer/model/model_shell_seams.h"

#include <utility>

namespace designer::model {

namespace {

TShellSeams &Seams() {
  static TShellSeams seams;
  return seams;
}

} // namespace

void SetShellSeams(TShellSeams seams) {
  // Replaces the whole set: a callback left unset in the argument is cleared even if it was set
  // before.
  Seams() = std::move(seams);
}

const TShellSeams &ShellSeams() {
  return Seams();
}

std::string ChooseTaskFolder() {
  return Seams().ChooseTaskFolder ? Seams().ChooseTaskFolder() : std::string();
}

bool LoginTask(TRpProject &task) {
  return Seams().LoginTask && Seams().LoginTask(task);
}

bool InCellPickingMode() {
  return Seams().InCellPickingMode && Seams().InCellPickingMode();
}

void ShowErrorBox(const std::string &text, const std::string &caption) {
  if (Seams().ShowErrorBox)
    Seams().ShowErrorBox(text, caption);
}

void ShowErrorTopmost(const std::string &text) {
  ShowErrorBox(text, "错误");
}

bool AskYesNoTopmost(const std::string &text) {
  return Seams().AskYesNo && Seams().AskYesNo(text);
}

} // namespace designer::model
