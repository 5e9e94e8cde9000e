// A fixture for window tests: the application exists and every stop
// question is answered by script (and recorded as "caption|text").
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/progress/stop_question.h"
#include "tests/support/qt_application.h"

namespace testsupport {

class ScriptedStopTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureApplication("controls_tests");
    SetStopQuestion([this](const std::string &text, const std::string &caption) {
      questions.push_back(caption + "|" + text);
      return answer;
    });
  }
  void TearDown() override { SetStopQuestion({}); }

  std::vector<std::string> questions;
  bool answer = true;
};

} // namespace testsupport
