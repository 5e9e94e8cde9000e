#include "controls/progress/stop_question.h"

#include "common/widgets/widget_helpers.h"

static TStopQuestion &StopQuestion() {
  static TStopQuestion question;
  return question;
}

bool AskStop(const std::string &text, const std::string &caption) {
  if (const TStopQuestion &question = StopQuestion())
    return question(text, caption);
  return ShowMessageBox(text, caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void SetStopQuestion(TStopQuestion question) {
  StopQuestion() = std::move(question);
}
