// The formula text editor's rules without a window: a sheet's calculation
// formulas as plain lines ("表元名=公式", comments after "//"), the check of
// one line and of all lines (errors by line, duplicate names), "清除公式",
// and the writing of accepted lines back into the cells. The editor window
// (designer/formula/forms/formula_text_editor.h) knows nothing of what the
// lines mean: it is given a line checker.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "designer/formula/design_compiler.h"

namespace designer::formula {

inline constexpr const char *FormulaEditorCaption = "公式编辑器";
inline constexpr const char *FormulaListFilter = "公式列表(*.txt)";
inline constexpr const char *FormulaCheckPassedText = "公式检查无误!";
inline constexpr const char *FormulaCheckFailedText = "公式出错，不能保存";
inline constexpr const char *DuplicateFormulaNamesText = "以下行含有相同的公式名";
inline constexpr const char *FormulaTextModifiedText = "公式已经被修改，确实要保存吗？";
inline constexpr const char *FormulaEditorUndoText = "计算公式编辑器";
inline constexpr const char *NotFoundText = "找不到 ";
inline constexpr const char *EmptySearchText = "不能查找空字符串";

enum : int { feError = 4, feDuplicate = 5 };

// One entry of the error list.
struct TFormulaLineError {
  int Kind = feError;
  std::string Title;
  std::string Message;    // feError
  std::vector<int> Lines; // 1-based
  // "【错误】" or "【重复】", the title, " ： ", the message or the lines.
  std::string DisplayText() const;
};

// Checks one trimmed line that is neither blank nor a comment; a fault is
// raised as rtl::Exception with the message to show.
using TFormulaLineChecker = std::function<void(const std::string &line)>;

// Blank after trimming, or a comment.
bool IsInertFormulaLine(std::string_view line);
// The name of a formula line: before the first "=", trimmed, upper case.
std::string FormulaLineName(std::string_view line);

struct TFormulaLinesCheck {
  // 0 for a valid formula line, else the line's own 1-based number.
  std::vector<int> Marks;
  std::vector<TFormulaLineError> Errors;
  // A line failed or two lines name the same cell.
  bool Problems = false;
};
// Every line through the checker; when none failed, the duplicate names.
TFormulaLinesCheck CheckFormulaLines(const std::vector<std::string> &lines,
                                     const TFormulaLineChecker &checker);

// "清除公式": every formula line cut after its first "="; comments, blank
// lines and lines without "=" stay.
std::vector<std::string> RemoveFormulaParts(const std::vector<std::string> &lines);

// The lines of the cells' formulas and their writing back. The cells are
// named in the sheet's grid ("B3"); fixed cells and cells inside a block
// are left out.
class TTextEditExp {
public:
  TTextEditExp(TDesignCompiler &compiler, taskmodel::TReport &sheet,
               std::vector<std::string> cellNames);

  // One line "name=formula" per listed cell with a formula (cell-id tags
  // removed), a later cell of the same name replacing the earlier line,
  // then the four header lines unless the first line is a comment.
  std::vector<std::string> BuildLines() const;
  static std::vector<std::string> HeaderLines(const taskmodel::TReport &sheet);
  // The editor's line checker.
  void CheckLine(const std::string &line);
  // Writes the lines into the cells in one undo operation: every listed
  // cell loses its formula, then each formula line sets its cell's. A line
  // whose formula compiles to no code keeps the cell's old formula; such
  // lines are given back (1-based) for the caller to name.
  std::vector<int> Apply(const std::vector<std::string> &lines);

private:
  taskmodel::TMainCell *EditableCell(std::string_view name) const;

  TDesignCompiler &compiler_;
  taskmodel::TReport &sheet_;
  std::vector<std::string> cellNames_;
};

// What the caller shows when Apply kept old formulas.
std::string KeptFormulasText(const std::vector<int> &lines);

} // namespace designer::formula
