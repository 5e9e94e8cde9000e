// The design program's command line and the run modes that follow from it:
//
//   Brannick [<task folder> [<sheet code> [<caller> [<notify> [<mode> [<token>]]]]]]
//
// Plain mode: no caller, or a caller that asked for nothing. Edit mode: a
// caller is given and the mode word is empty or "edit". Cell-pick mode: the
// mode word is "selecttaskcell". Mode words compare case-sensitively. The
// sixth argument is the pick's token (pick_texts.h); later ones are ignored. The caller is the
// process id of the calling program (the window handle of the original), whose local channel takes
// the picked cells and the close notice.
//
// The values are read once at start-up, before any window exists, and only
// read afterwards (edit mode ends with its task; the close notice goes out
// once).
#pragma once

#include <string>
#include <vector>

namespace designer::common {

// The text the parse raises for a caller that is not a number; the program
// shows its own "参数不合法!" for any failure of the parse.
inline constexpr const char *BadArgumentsText = "参数不合法";
inline constexpr const char *BadCommandLineText = "参数不合法!";

struct TDesignerCommandLine {
  // Argument 1, always ending in "\" once given.
  std::string CommandLineTaskFolder;
  std::string CommandLineSheetCode;
  int CallerWindow = -1;
  bool NotifyCallerOnClose = false;
  bool EditTaskMode = false;
  bool CellPickMode = false;
  // The token of a pick run; empty in other modes.
  std::string PickToken;
};

// Reads the arguments (the program's name left out). Raises rtl::Exception
// "参数不合法" when a third argument is present and no integer.
TDesignerCommandLine ParseDesignerCommandLine(const std::vector<std::string> &args);

// The process-wide values the start-up sets.
TDesignerCommandLine &DesignerCommandLine();

} // namespace designer::common
