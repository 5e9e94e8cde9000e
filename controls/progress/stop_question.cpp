/*
 * Asks through the shared message box and turns the answer into a bool, where any result but IDYES
 * means carry on.
 */
#include "controls/progress/stop_question.h"

#include "common/widgets/message_boxes.h"

namespace controls {

bool AskConfirmStop(QWidget *owner) {
  return common::widgets::ShowMessageBox("您确实希望终止吗？", "确认终止",
                                         lib::MB_YESNO | lib::MB_ICONQUESTION, owner) == lib::IDYES;
}

} // namespace controls
