// The design program's command line read into its run modes.
#include <gtest/gtest.h>

#include "designer/common/command_line.h"
#include "platform/rtl/exception.h"

namespace designer::common {
namespace {

struct TLineCase {
  // The first element is already the task folder; the program's own name is not in the list.
  std::vector<std::string> args;
  std::string folder;
  std::string sheet;
  int caller;
  bool notify;
  bool edit;
  bool pick;
};

// The folder gets a closing backslash when it lacks one, so an empty argument becomes a lone
// backslash, while no arguments leave it empty. Three arguments with caller 1234 turn editing on
// by themselves. With five, the last word chooses the mode, and "edit" with caller -1 stays off.
// The notify word counts as true in any letter case; "no" and "false" give false.
TEST(DesignerCommandLine, ArgumentsGiveTheRunModesAsTheCallersMeanThem) {
  const TLineCase cases[] = {
      {{}, "", "", -1, false, false, false},
      {{"C:\\t\\A.QRP"}, "C:\\t\\A.QRP\\", "", -1, false, false, false},
      {{"C:\\t\\A.QRP\\"}, "C:\\t\\A.QRP\\", "", -1, false, false, false},
      {{""}, "\\", "", -1, false, false, false},
      // The runtime's start: folder and report code, plain mode.
      {{"C:\\t\\A.QRP", "R01"}, "C:\\t\\A.QRP\\", "R01", -1, false, false, false},
      {{"C:\\t\\A.QRP", "R01", "1234"}, "C:\\t\\A.QRP\\", "R01", 1234, false, true, false},
      {{"C:\\t\\A.QRP", "R01", "-1", "false", "edit"},
       "C:\\t\\A.QRP\\",
       "R01",
       -1,
       false,
       false,
       false},
      {{"C:\\t\\A.QRP", "R01", "1234", "true", "edit"},
       "C:\\t\\A.QRP\\",
       "R01",
       1234,
       true,
       true,
       false},
      {{"C:\\t\\A.QRP", "xxb", "1234", "TRUE", "selecttaskcell"},
       "C:\\t\\A.QRP\\",
       "xxb",
       1234,
       true,
       false,
       true},
      // Mode words are case-sensitive.
      {{"C:\\t\\A.QRP", "R01", "1234", "True", "Edit"},
       "C:\\t\\A.QRP\\",
       "R01",
       1234,
       true,
       false,
       false},
      {{"C:\\t\\A.QRP", "xxb", "1234", "true", "SelectTaskCell"},
       "C:\\t\\A.QRP\\",
       "xxb",
       1234,
       true,
       false,
       false},
      // Cell picking needs no caller window.
      {{"C:\\t\\A.QRP", "xxb", "-1", "no", "selecttaskcell"},
       "C:\\t\\A.QRP\\",
       "xxb",
       -1,
       false,
       false,
       true},
      // A sixth argument is ignored.
      {{"C:\\t\\A.QRP", "R01", "1234", "true", "edit", "selecttaskcell"},
       "C:\\t\\A.QRP\\",
       "R01",
       1234,
       true,
       true,
       false},
  };
  for (const TLineCase &c : cases) {
    // back() on an empty vector is undefined, so the row without arguments needs its own trace
    // text.
    SCOPED_TRACE(c.args.size() ? c.args.back() : "(none)");
    const TDesignerCommandLine line = ParseDesignerCommandLine(c.args);
    EXPECT_EQ(line.CommandLineTaskFolder, c.folder);
    EXPECT_EQ(line.CommandLineSheetCode, c.sheet);
    EXPECT_EQ(line.CallerWindow, c.caller);
    EXPECT_EQ(line.NotifyCallerOnClose, c.notify);
    EXPECT_EQ(line.EditTaskMode, c.edit);
    EXPECT_EQ(line.CellPickMode, c.pick);
    // Editing and cell picking exclude each other, even in the row that passes both mode words.
    EXPECT_FALSE(line.EditTaskMode && line.CellPickMode);
  }
}

TEST(DesignerCommandLine, ACallerThatIsNoNumberIsRefused) {
  // The whole argument must be a number that fits: a trailing letter, an empty text, surrounding
  // spaces and a fraction are refused, and 99999999999 lies beyond a 32-bit int. None of them
  // falls back to the -1 that a missing caller gives.
  for (const char *caller : {"12a", "", " 12 ", "1.5", "99999999999"}) {
    SCOPED_TRACE(caller);
    EXPECT_THROW(ParseDesignerCommandLine({"C:\\t\\A.QRP", "R01", caller}), rtl::Exception);
  }
}

} // namespace
} // namespace designer::common
