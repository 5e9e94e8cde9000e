// What the document model asks of the design program's shell: the folder
// of a task to open, the login, whether the program runs in cell-picking
// mode, and the boxes that tell the clerk why something failed. The shell
// (designer/shell) fills them at start-up; until then no dialog asks, an
// open without a folder ends with false, a task that needs a login does
// not open, and boxes show nothing.
#pragma once

#include <functional>
#include <string>

namespace taskmodel {
class ITextMeasure;
}

namespace designer::model {

class TRpProject;

struct TShellSeams {
  // The designer's open dialog: a task folder, empty when cancelled.
  std::function<std::string()> ChooseTaskFolder;
  // The login dialog for the task, closed with OK.
  std::function<bool(TRpProject &task)> LoginTask;
  // The program was started to pick cells for another program: it opens
  // tasks but writes nothing.
  std::function<bool()> InCellPickingMode;
  // An error box (text, caption) on top of every window.
  std::function<void(const std::string &text, const std::string &caption)> ShowErrorBox;
  // A yes/no question on top of every window; true for yes.
  std::function<bool(const std::string &text)> AskYesNo;
  // Measures the texts of head/tail cells, whose rectangles the design
  // program refits to them when a sheet is read and written; none leaves
  // the rectangles as stored.
  const taskmodel::ITextMeasure *HeadTextMeasure = nullptr;
};

void SetShellSeams(TShellSeams seams);
const TShellSeams &ShellSeams();

// The seams' calls with their defaults.
std::string ChooseTaskFolder();
bool LoginTask(TRpProject &task);
bool InCellPickingMode();
void ShowErrorBox(const std::string &text, const std::string &caption);
// ShowErrorBox titled "错误".
void ShowErrorTopmost(const std::string &text);
bool AskYesNoTopmost(const std::string &text);

} // namespace designer::model
