/*
 * Checks that a pending engine error is reported once: ShowCodeBaseError shows the code as a bare
 * number, returns it and resets errorCode, so the next call returns 0.
 */
#include "units/forms/engine_error_box.h"

#include "platform/xbase/code4.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"

#include <gtest/gtest.h>

namespace units {
namespace {

TEST(EngineErrorBox, APendingErrorIsShownOnceAsANumber) {
  testsupport::EnsureApplication("unitsforms_tests");
  testsupport::TScriptedDialogs dialogs;
  xbase::Code4 engine;
  // The count of one text below includes this call, which proves that no box opens without an
  // error.
  EXPECT_EQ(units::forms::ShowCodeBaseError(engine), 0);
  engine.Error(-120, "write failed");
  dialogs.Then([](QDialog &d) { d.accept(); });
  EXPECT_EQ(units::forms::ShowCodeBaseError(engine), -120);
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(dialogs.texts[0].toStdString(), "-120");
  EXPECT_EQ(dialogs.captions[0].trimmed().toStdString(), "");
  EXPECT_EQ(engine.errorCode, 0);
  EXPECT_EQ(units::forms::ShowCodeBaseError(engine), 0);
}

} // namespace
} // namespace units
