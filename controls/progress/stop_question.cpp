#include "controls/progress/stop_question.h"

#include "common/widgets/widget_helpers.h"

bool AskConfirmStop(QWidget *owner) {
  return ShowMessageBox("您确实希望终止吗？", "确认终止", MB_YESNO | MB_ICONQUESTION, owner) ==
         IDYES;
}
