/*
 * Passes the engine's IImportHost calls straight on to the message boxes with owner_ as their
 * window, and gives back the question's answer unchanged.
 */
#include "import/forms/import_window_host.h"

#include <QWidget>

#include "controls/dialogs/message_boxes.h"

namespace import {

int TImportWindowHost::Ask(const std::string &text, const std::string &caption,
                           const std::string &buttons) {
  return controls::AskWithButtons(text, caption, NeverAskAgainText, buttons, owner_);
}

void TImportWindowHost::ShowError(const std::string &text) {
  controls::ShowError(text, owner_);
}

} // namespace import
