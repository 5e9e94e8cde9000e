// Checks that every hook a test fills is filled by the program too (see
// hook_check.h) and fails with one line per hook only tests fill.
#include <cstdio>
#include <set>
#include <string>

#include "tests/layering/hook_check.h"

namespace {

// The true test seams: the program keeps the built-in behaviour they
// replace.
const std::set<std::string> kTestSeams = {
    "SetDesktopOpener",   // the desktop's viewers, replaced so tests open nothing
    "SetFreeSpaceSource", // the disk's free space, made small to test a full disk
    "Sleep",              // the wait between retries of a split upload
    "OpenTask",           // SetLoadTaskOpener: the built-in opener serves the program
    "AskAppend",          // the audit views' own boxes and dialogs serve the program
    "ChooseSaveFile",
    "ChoosePrinter",
    "Read",             // TDataCellBlockIO, set whole through SetDataCellBlockIO
    "SetOnChange",      // a list's change event, for whoever keeps a list
    "planarRows",       // the task builder's option for rows of variable-length tables
    "SetAutoSaveClock", // the design program's auto-save timer, moved by hand in tests
};

// Found by this check and not filled by the program yet; each waits for its
// own change. A name leaves this list when the program fills it.
const std::set<std::string> kFoundNotYetFilled = {};

// Hooks that wait for a later part (CONTRIBUTING.md, "Hooks waiting for
// their parts"): no window of this program fills them yet.
const std::set<std::string> kWaitingForTheirParts = {
    // The cell-pick dialogs of the analysis indicators and of the totals
    // and indicator tools; until they come no window picks cells.
    "SetCellPickHandler",
};

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <source folder>\n", argv[0]);
    return 2;
  }
  std::set<std::string> allowed = kTestSeams;
  allowed.insert(kFoundNotYetFilled.begin(), kFoundNotYetFilled.end());
  allowed.insert(kWaitingForTheirParts.begin(), kWaitingForTheirParts.end());
  const auto problems = layering::CheckHooks(argv[1], allowed);
  for (const std::string &p : problems)
    std::fprintf(stderr, "%s\n", p.c_str());
  return problems.empty() ? 0 : 1;
}
