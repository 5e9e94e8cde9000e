/*
 * Turns a sheet's cell formulas into editable text lines, checks such lines and writes them back.
 * Building strips the cell-id tags; checking compiles each line without storing anything; applying
 * compiles again and stores text and code together. All three reach cells through the same lookup,
 * so a name that it refuses is neither listed nor written. The text is split at the first "="
 * throughout, and blank or "//" lines are passed over.
 */
#include "designer/formula/formula_text_edit.h"

#include <map>

#include "calc/compiler/formula_rewrite.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/undo/undo_framework.h"

namespace designer::formula {

// A duplicate entry shows line numbers in place of a message, for example "【重复】以下行含有相同的公式名 ： 1 ,
// 3".
std::string TFormulaLineError::DisplayText() const {
  std::string text = (Kind == feError ? "【错误】" : "【重复】") + Title + " ： ";
  if (Kind == feError)
    return text + Message;
  for (std::size_t i = 0; i < Lines.size(); ++i)
    text += (i ? " , " : "") + std::to_string(Lines[i]);
  return text;
}

bool IsInertFormulaLine(std::string_view line) {
  const std::string trimmed = rtl::Trim(line);
  return trimmed.empty() || trimmed.compare(0, 2, "//") == 0;
}

// Without a "=" the whole line is the name. Upper case makes "a3 = 1" and "A3=2" count as the same
// name.
std::string FormulaLineName(std::string_view line) {
  return gbk::UpperCase(rtl::Trim(line.substr(0, gbk::Find(line, '='))));
}

TFormulaLinesCheck CheckFormulaLines(const std::vector<std::string> &lines,
                                     const TFormulaLineChecker &checker) {
  TFormulaLinesCheck check;
  check.Marks.assign(lines.size(), 0);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    if (IsInertFormulaLine(lines[i])) {
      check.Marks[i] = number;
      continue;
    }
    try {
      checker(rtl::Trim(lines[i]));
    } catch (const rtl::Exception &error) {
      // Only rtl::Exception counts as a fault of the line; any other exception leaves the whole
      // check.
      check.Marks[i] = number;
      check.Errors.push_back(
          {feError, "第【" + std::to_string(number) + "】行的错误信息", error.Message, {number}});
    }
  }
  check.Problems = !check.Errors.empty();
  if (check.Problems)
    return check;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (check.Marks[i] != 0)
      continue;
    const std::string name = FormulaLineName(lines[i]);
    std::vector<int> same;
    for (std::size_t j = i + 1; j < lines.size(); ++j)
      if (check.Marks[j] == 0 && FormulaLineName(lines[j]) == name) {
        // Marking the later line at once keeps the outer loop from reporting the same group again
        // from there.
        check.Marks[j] = static_cast<int>(j) + 1;
        same.push_back(static_cast<int>(j) + 1);
      }
    if (same.empty())
      continue;
    check.Marks[i] = static_cast<int>(i) + 1;
    same.insert(same.begin(), static_cast<int>(i) + 1);
    check.Errors.push_back({feDuplicate, DuplicateFormulaNamesText, std::string(), same});
    check.Problems = true;
  }
  return check;
}

std::vector<std::string> RemoveFormulaParts(const std::vector<std::string> &lines) {
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (const std::string &line : lines) {
    const std::size_t eq = gbk::Find(line, '=');
    // The inert test matters because a comment may hold a "=": the header's example line would
    // otherwise be cut after "C3=".
    out.push_back(IsInertFormulaLine(line) || eq == std::string::npos ? line
                                                                      : line.substr(0, eq + 1));
  }
  return out;
}

std::string KeptFormulasText(const std::vector<int> &lines) {
  std::string text = "以下行的公式未能编译，表元保留原公式：";
  for (std::size_t i = 0; i < lines.size(); ++i)
    text += (i ? "," : "") + std::string("第") + std::to_string(lines[i]) + "行";
  return text;
}

// --- TTextEditExp ---------------------------------------------------------------------

TTextEditExp::TTextEditExp(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                           std::vector<std::string> cellNames)
    : compiler_(compiler), sheet_(sheet), cellNames_(std::move(cellNames)) {}

// Gives null unless the name is a data cell of this sheet and the position is the main one of its
// block. Callers depend on that, since they use DataCell() on the result without a further test.
taskmodel::TMainCell *TTextEditExp::EditableCell(std::string_view name) const {
  taskmodel::TCell *position = sheet_.CellByRef(rtl::Trim(name));
  if (position == nullptr || !position->IsMaincell())
    return nullptr;
  taskmodel::TMainCell *cell = position->MainCell();
  // A name after another sheet's code reaches that sheet: not this editor's.
  if (cell == nullptr || cell->OwnerReport() != &sheet_ || cell->Kind != taskmodel::ckData)
    return nullptr;
  return cell;
}

std::vector<std::string> TTextEditExp::HeaderLines(const taskmodel::TReport &sheet) {
  return {"//" + sheet.Name + "----" + sheet.DetailName,
          "//每行为一个表元的公式,格式为 表元名=公式表达式", "//例如 C3=C4+C5+C6", ""};
}

// The map remembers at which index each cell's line stands, so a repeated cell overwrites its line
// in place and the order of first appearance is kept.
std::vector<std::string> TTextEditExp::BuildLines() const {
  std::vector<std::string> lines;
  std::map<std::string, std::size_t> at;
  for (const std::string &name : cellNames_) {
    taskmodel::TMainCell *cell = EditableCell(name);
    if (cell == nullptr)
      continue;
    const std::string formula = calc::StripFormulaCellIds(cell->DataCell()->FormulaZz);
    if (formula.empty())
      continue;
    const std::string key = gbk::UpperCase(cell->GetName());
    const std::string line = cell->GetName() + "=" + formula;
    if (auto found = at.find(key); found != at.end())
      lines[found->second] = line;
    else {
      at[key] = lines.size();
      lines.push_back(line);
    }
  }
  // The empty test has to come first, as front() needs an element. A sheet without formulas thus
  // still gives the header.
  if (lines.empty() || rtl::Trim(lines.front()).compare(0, 2, "//") != 0) {
    std::vector<std::string> header = HeaderLines(sheet_);
    lines.insert(lines.begin(), header.begin(), header.end());
  }
  return lines;
}

void TTextEditExp::CheckLine(const std::string &line) {
  const std::size_t eq = gbk::Find(line, '=');
  if (eq == std::string::npos)
    throw rtl::Exception(line + "不合法\r\n正确的格式为 表元名=公式\r\n例如:A3=sum(A4:A20)");
  const std::string name = rtl::Trim(line.substr(0, eq));
  if (EditableCell(name) == nullptr)
    throw rtl::Exception(line + "不合法\r\n表元名:" + name + "不是合法的表元!");
  const std::string formula = line.substr(eq + 1);
  // An empty formula is valid: "A3=" is how a line clears its cell when applied.
  if (rtl::Trim(formula).empty())
    return;
  // The compiler is shared, so both switches are saved and put back on either way out. During the
  // check the boxes are off and messages on, whatever the caller had set.
  const bool boxes = compiler_.MessageBoxes();
  const bool messages = compiler_.MessagesOn();
  compiler_.SetMessageBoxes(false);
  compiler_.MessagesOn() = true;
  std::string code;
  try {
    code = compiler_.CompileFormula(sheet_, "公式:" + line, formula);
  } catch (...) {
    compiler_.SetMessageBoxes(boxes);
    compiler_.MessagesOn() = messages;
    throw;
  }
  compiler_.SetMessageBoxes(boxes);
  compiler_.MessagesOn() = messages;
  // Catches a compile that failed by its returned code without throwing, so that the line is still
  // reported.
  if (calc::IsFailedCompile(code))
    throw rtl::Exception(line + "不合法");
}

// The order is record, clear, then write. Since every listed cell is emptied first, a cell whose
// line was deleted from the text ends up without a formula.
std::vector<int> TTextEditExp::Apply(const std::vector<std::string> &lines) {
  taskmodel::BeginUndoOperation(FormulaEditorUndoText);
  std::map<taskmodel::TMainCell *, taskmodel::TExp> before;
  const auto record = [&](taskmodel::TMainCell *cell) {
    // Only the first call for a cell may save it; a later one would replace the original formula
    // with the cleared or newly written one.
    if (before.count(cell))
      return;
    taskmodel::RecordUndoState(*cell);
    before[cell] = {cell->DataCell()->FormulaZz, cell->DataCell()->FormulaHz};
  };
  for (const std::string &name : cellNames_)
    if (taskmodel::TMainCell *cell = EditableCell(name))
      record(cell);
  for (auto &[cell, exp] : before) {
    cell->DataCell()->FormulaZz.clear();
    cell->DataCell()->FormulaHz.clear();
  }
  std::vector<int> kept;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string &line = lines[i];
    const std::size_t eq = gbk::Find(line, '=');
    if (IsInertFormulaLine(line) || eq == std::string::npos)
      continue;
    taskmodel::TMainCell *cell = EditableCell(line.substr(0, eq));
    if (cell == nullptr)
      continue;
    // A line may name a cell that was not in the list. It is recorded here, before its first
    // change, so that undo and the fallback below cover it too.
    record(cell);
    taskmodel::TDataCell &data = *cell->DataCell();
    const std::string formula = line.substr(eq + 1);
    if (rtl::Trim(formula).empty()) {
      data.FormulaZz.clear();
      data.FormulaHz.clear();
      continue;
    }
    const std::string code = compiler_.CompileFormula(sheet_, "公式:" + line, formula);
    if (calc::IsFailedCompile(code)) {
      // Checked lines compile; should one not, its cell keeps what it had.
      data.FormulaZz = before[cell].zzexp;
      data.FormulaHz = before[cell].hzexp;
      kept.push_back(static_cast<int>(i) + 1);
      continue;
    }
    // Text and code are stored as a pair, and only after the compile succeeded. When several lines
    // name one cell, the last one that compiles or is empty replaces the earlier ones, unless a
    // failing line follows it.
    data.FormulaZz = formula;
    data.FormulaHz = code;
  }
  taskmodel::EndUndoOperation(true);
  return kept;
}

} // namespace designer::formula
