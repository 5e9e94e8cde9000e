/*
 * Checks the text messages by which a picker process reports to the program that started it. The
 * caller's handshake holds a token, takes the texts one at a time and turns them into events: it
 * connects on a ready text, then passes on picks until the close.
 */
#include "designer/common/pick_handshake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace designer::common;

// The caller's side: only this run's token counts, nothing before the
// ready text, then picks and the close.
TEST(PickHandshake, OnlyThisRunsPickerIsHeard) {
  TPickHandshake handshake("abc");
  struct Step {
    std::string text;
    TPickEvent::TKind kind;
    const char *param;
  };
  // The steps run through one handshake, so their order matters: the first pick is ignored because
  // no ready text came before it, the last because the close ended the connection.
  const std::vector<Step> steps = {
      {PickSelectText("R01->C5", "abc"), TPickEvent::Ignored, ""}, // before ready
      {PickReadyText(77, "other"), TPickEvent::Ignored, ""},
      {"Readytoselect=true;myhandle=77", TPickEvent::Ignored, ""},
      {"Readytoselect=true;myhandle=;token=abc", TPickEvent::Ignored, ""},
      {"Readytoselect=false;myhandle=77;token=abc", TPickEvent::Ignored, ""},
      {PickReadyText(77, "abc"), TPickEvent::Connected, ""},
      {PickSelectText("R01->C5:C6", "abc"), TPickEvent::Picked, "R01->C5:C6"},
      {PickSelectText("R01->C7", "xyz"), TPickEvent::Ignored, ""},
      {"cmd=other;param=1;token=abc", TPickEvent::Ignored, ""},
      {PickCloseText("abc"), TPickEvent::Closed, ""},
      {PickSelectText("R01->C8", "abc"), TPickEvent::Ignored, ""}, // closed: not ready
  };
  for (const Step &step : steps) {
    const TPickEvent event = handshake.Take(step.text);
    EXPECT_EQ(event.Kind, step.kind) << step.text;
    EXPECT_EQ(event.Param, step.param) << step.text;
    if (step.kind == TPickEvent::Connected) {
      EXPECT_EQ(handshake.PickerProcess(), 77);
    }
  }
  // Both processes depend on these exact texts, including the order of the fields.
  EXPECT_EQ(PickReadyText(77, "abc"), "Readytoselect=true;myhandle=77;token=abc");
  EXPECT_EQ(PickCloseText("abc"), "cmd=close;param=;token=abc");
  EXPECT_EQ(PickerArguments("/t/A/", 12, "abc"),
            (std::vector<std::string>{"/t/A/", "xxb", "12", "true", "selecttaskcell", "abc"}));
  EXPECT_NE(NewPickToken(), NewPickToken());
  // Without a token of its own a handshake does not connect.
  TPickHandshake none;
  EXPECT_EQ(none.Take(PickReadyText(5, "")).Kind, TPickEvent::Ignored);
}

} // namespace
