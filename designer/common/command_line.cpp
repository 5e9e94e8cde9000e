/*
 * Turns the program's arguments into one record and holds the process-wide copy. The parse returns
 * a fresh record and does not store it, so the start-up has to assign it to DesignerCommandLine()
 * itself.
 */
#include "designer/common/command_line.h"

#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"

namespace designer::common {

TDesignerCommandLine ParseDesignerCommandLine(const std::vector<std::string> &args) {
  TDesignerCommandLine line;
  std::string modeWord;
  const std::size_t count = args.size() < 6 ? args.size() : 6;
  for (std::size_t n = 1; n <= count; ++n) {
    const std::string &arg = args[n - 1];
    switch (n) {
    case 1:
      line.CommandLineTaskFolder = arg;
      if (arg.empty() || arg.back() != '\\')
        line.CommandLineTaskFolder += '\\';
      break;
    case 2:
      line.CommandLineSheetCode = arg;
      break;
    case 3:
      if (!rtl::TryStrToInt(arg, line.CallerWindow))
        throw rtl::Exception(BadArgumentsText);
      break;
    case 4:
      line.NotifyCallerOnClose = gbk::LowerCase(arg) == "true";
      break;
    case 5:
      modeWord = arg;
      break;
    default:
      line.PickToken = arg;
      break;
    }
  }
  // The mode is settled after the loop because it depends on arguments 3 and 5 together. A missing
  // caller stays -1, and a caller given as "-1" counts as none.
  if (line.CallerWindow != -1 && (modeWord.empty() || modeWord == "edit"))
    line.EditTaskMode = true;
  if (modeWord == "selecttaskcell")
    line.CellPickMode = true;
  else
    line.PickToken.clear();
  return line;
}

TDesignerCommandLine &DesignerCommandLine() {
  static TDesignerCommandLine line;
  return line;
}

} // namespace designer::common
