// A fixture for wait-window tests: the application exists and the stop
// questions are answered by script through the dialog service.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>

#include <string>
#include <vector>

#include "platform/gbk/qstring_codec.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"

namespace testsupport {

class ScriptedStopTest : public ::testing::Test {
protected:
  void SetUp() override { EnsureApplication("controls_tests"); }

  // Queues Yes (true) or No for the next question.
  void AnswerStop(bool yes) {
    dialogs.Then([yes](QDialog &dialog) {
      auto &box = dynamic_cast<QMessageBox &>(dialog);
      box.button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
    });
  }
  // "caption|text" of every box asked so far.
  std::vector<std::string> Questions() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < dialogs.captions.size(); ++i)
      out.push_back(gbk::FromQString(dialogs.captions[i]) + "|" +
                    gbk::FromQString(dialogs.texts[i]));
    return out;
  }

  TScriptedDialogs dialogs;
};

} // namespace testsupport
