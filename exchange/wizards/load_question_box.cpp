/*
 * Supplies the callbacks through which a load asks questions and shows messages; they capture raw
 * pointers, so the owner and progress must outlive them.
 */
#include "exchange/wizards/load_question_box.h"

#include "controls/dialogs/message_boxes.h"
#include "lib/class/progress.h"

namespace exchange::wizards {

load::TLoadHostAskEvent LoadQuestionBox(QWidget *owner, lib::IProgress *progress) {
  return [owner, progress](const load::TLoadQuestion &question, bool &dontAskAgain) {
    std::string buttons;
    for (const std::string &caption : question.Buttons)
      buttons += (buttons.empty() ? "" : "\r\n") + caption;
    QWidget *box = question.OwnedByProgress && progress && progress->GetHandle()
                       ? progress->GetHandle()
                       : owner;
    const int answer =
        controls::AskWithButtons(question.Text, "请确定", question.CheckText, buttons, box);
    dontAskAgain = (answer & controls::kAskCheck1) != 0;
    // Each button has its own bit, tested from the lowest up: kAskButton1 << 2 returns 3.
    for (int button = 1, flag = controls::kAskButton1; button <= 4; ++button, flag <<= 1)
      if (answer & flag)
        return button;
    // Without a button bit the answer is 0, though dontAskAgain may already be set.
    return 0;
  };
}

load::TLoadInformEvent LoadInformBox(QWidget *owner) {
  return [owner](const std::string &message) { controls::ShowInfo(message, owner); };
}

} // namespace exchange::wizards
