/*
 * Reads and writes TC calls, the formulas that fetch a cell from another task, for a list of data
 * cells. FetchCellRows splits a cell's formula into the call's parts and the text around it,
 * AcceptPicked puts picked names into the rows, and ApplyFetchFormulas rebuilds, compiles and
 * stores the result. The rows are the shared state between these steps, and the cells they point
 * to must outlive them. FetchTaskRows supplies the tasks to choose from.
 */
#include "designer/formula/cross_task_fetch.h"

#include "calc/compiler/formula_compiler.h"
#include "calc/compiler/formula_rewrite.h"
#include "common/files/file_paths.h"
#include "designer/formula/formula_definition.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/task.h"
#include "taskmodel/undo/undo_framework.h"

namespace designer::formula {

std::vector<TFetchTaskRow> FetchTaskRows(const taskmodel::TTaskHeader &header,
                                         const taskmodel::ITaskRegistry *registry,
                                         const std::string &ownFolder) {
  std::vector<TFetchTaskRow> rows;
  // Without a registry only the own task is listed. Related tasks whose file is unknown or whose
  // folder does not exist are left out.
  if (registry)
    for (const taskmodel::TRelTask &related : header.RelatedTasks.Items) {
      const std::string file = registry->TaskFileOfGuid(related.Guid);
      if (file.empty())
        continue;
      const std::string folder = ::common::ExtractFilePath(file);
      if (!fs::DirectoryExists(folder))
        continue;
      rows.push_back({related.Caption(), related.Alias, related.Guid, folder});
    }
  // The own task comes last and has an empty alias, so a reference to it begins with ":".
  rows.push_back({OwnTaskRowName, "", "", ownFolder});
  return rows;
}

namespace {

bool IsNameChar(char c) {
  // Bytes from 0x80 up belong to GBK characters and count as part of a name.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Removes at most one quote, from the front or from the back. The two ends are separate because
// splitting a quoted reference leaves its opening quote on the alias and its closing one on the
// cell name.
std::string Unquoted(std::string text, bool leading) {
  if (!text.empty() && leading && text.front() == '"')
    text.erase(0, 1);
  if (!text.empty() && !leading && text.back() == '"')
    text.pop_back();
  return text;
}

} // namespace

// Finds the first TC call outside quotes. For 1+TC("a:S1:B2","",X)*2 it gives Before "1+", the
// quoted reference, a Period of two quotes, Unit X and After "*2". The call is left untouched when
// the result is false.
bool ParseTcCall(std::string_view formula, TTcCall &call) {
  bool quoted = false;
  for (std::size_t i = 0; i + 2 < formula.size(); ++i) {
    const char c = formula[i];
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (quoted || (c != 'T' && c != 't') || (formula[i + 1] != 'C' && formula[i + 1] != 'c'))
      continue;
    // TC at the end of a longer name is not a call.
    if (i > 0 && IsNameChar(formula[i - 1]))
      continue;
    std::size_t open = i + 2;
    while (open < formula.size() && formula[open] == ' ')
      ++open;
    if (open >= formula.size() || formula[open] != '(')
      continue;
    // Starts with one empty argument, so empty parentheses still count as one argument and fail
    // the test for three.
    std::vector<std::string> args(1);
    int depth = 0;
    bool inText = false;
    // Nested parentheses and quoted text are copied into the argument with their commas; only a
    // comma at depth 0 outside quotes starts a new one. An inner ")" lowers the depth and is
    // copied, while the one met at depth 0 ends the call.
    for (std::size_t j = open + 1; j < formula.size(); ++j) {
      const char d = formula[j];
      if (d == '"')
        inText = !inText;
      else if (!inText && d == '(')
        ++depth;
      else if (!inText && d == ')' && depth-- == 0) {
        // A first call with another number of arguments ends the search; later calls are not
        // tried.
        if (args.size() != 3)
          return false;
        call.Before = std::string(formula.substr(0, i));
        call.Reference = rtl::Trim(args[0]);
        call.Period = rtl::Trim(args[1]);
        call.Unit = rtl::Trim(args[2]);
        call.After = std::string(formula.substr(j + 1));
        return true;
      } else if (!inText && d == ',' && depth == 0) {
        args.emplace_back();
        continue;
      }
      args.back() += d;
    }
    return false;
  }
  return false;
}

void TFetchCellRow::ParseFormula(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                                 const std::string &formula) {
  Alias.clear();
  SheetCode.clear();
  CellName.clear();
  Period.clear();
  Unit.clear();
  After.clear();
  // A formula that is no fetch stays whole in Before with WasFetch false, so BuildFormula would
  // put a new call directly behind it.
  Before = formula;
  WasFetch = false;
  TTcCall call;
  // The plain text search comes first and spares most formulas without a call the compile.
  // ParseTcCall is reached only for text that compiles.
  if (gbk::UpperCase(formula).find("TC") == std::string::npos ||
      calc::IsFailedCompile(compiler.CompileFormulaQuiet(sheet, "解析tc函数", formula)) ||
      !ParseTcCall(formula, call))
    return;
  Before = call.Before;
  After = call.After;
  Period = call.Period;
  Unit = call.Unit;
  WasFetch = true;
  const std::size_t first = call.Reference.find(':');
  const std::size_t second =
      first == std::string::npos ? first : call.Reference.find(':', first + 1);
  // A reference with fewer than two colons is kept whole in Alias. Otherwise "T1:DWB:B2" splits
  // into T1, DWB and B2, and further colons stay in the cell name.
  if (second == std::string::npos) {
    Alias = Unquoted(Unquoted(call.Reference, true), false);
    return;
  }
  Alias = Unquoted(call.Reference.substr(0, first), true);
  SheetCode = call.Reference.substr(first + 1, second - first - 1);
  CellName = Unquoted(call.Reference.substr(second + 1), false);
}

std::string TFetchCellRow::BuildFormula() const {
  const std::string period = Period.empty() ? "\"\"" : Period;
  std::string unit = Unit.empty() ? "\"\"" : Unit;
  // A unit that starts with a digit is written as text, so 0101 becomes "0101" and keeps its
  // leading zero; other units stay expressions. Reading unit[0] is fine because an empty unit was
  // replaced above.
  if (unit[0] >= '0' && unit[0] <= '9')
    unit = "\"" + unit + "\"";
  return Before + "TC(\"" + Alias + ":" + SheetCode + ":" + CellName + "\"," + period + "," + unit +
         ")" + After;
}

std::string TFetchCellRow::ReferenceText() const {
  return CellName.empty() ? std::string() : Alias + ":" + SheetCode + ":" + CellName;
}

void TFetchCellRow::ClearReference() {
  Alias.clear();
  SheetCode.clear();
  CellName.clear();
  Unit.clear();
  Period.clear();
}

std::vector<TFetchCellRow> FetchCellRows(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                                         const std::vector<taskmodel::TMainCell *> &cells) {
  std::vector<TFetchCellRow> rows;
  for (taskmodel::TMainCell *cell : cells) {
    taskmodel::TDataCell *data = cell->Kind == taskmodel::ckData ? cell->DataCell() : nullptr;
    if (!data)
      continue;
    TFetchCellRow row;
    row.Cell = cell;
    row.Title = data->TitleOrFieldName();
    if (row.Title.empty())
      row.Title = cell->GetName();
    row.TypeLetter = data->TypeLetter();
    // The stored formula carries cell ids, which are taken out before the text is compiled and
    // split.
    row.ParseFormula(compiler, sheet, calc::StripFormulaCellIds(data->FormulaZz));
    rows.push_back(std::move(row));
  }
  return rows;
}

int AcceptPicked(std::vector<TFetchCellRow> &rows, int selected, const std::string &alias,
                 std::string_view picked, std::string &refused) {
  refused.clear();
  if (rows.empty())
    return selected;
  // A selection outside the list falls back to the first row.
  int row = selected >= 0 && selected < static_cast<int>(rows.size()) ? selected : 0;
  const std::size_t arrow = picked.find("->");
  const std::string sheet(arrow == std::string_view::npos ? std::string_view()
                                                          : picked.substr(0, arrow));
  const std::string_view cells =
      arrow == std::string_view::npos ? picked : picked.substr(arrow + 2);
  std::vector<std::string> names(1);
  for (const char c : cells) {
    if (c == ':')
      names.emplace_back();
    else
      names.back() += c;
  }
  // Names, sheet and alias are tested before a row is changed. A quote in one of them would end
  // the quoted reference that BuildFormula writes.
  for (const std::string &name : names)
    if (name.find('"') != std::string::npos || sheet.find('"') != std::string::npos ||
        alias.find('"') != std::string::npos) {
      refused = std::string(picked);
      return row;
    }
  for (const std::string &name : names) {
    TFetchCellRow &target = rows[static_cast<std::size_t>(row)];
    target.Alias = alias;
    target.SheetCode = sheet;
    target.CellName = name;
    // Stops at the last row and drops further names. Otherwise the result is the row after the
    // last one filled: with three rows and row 0 selected, "B2:B4" fills rows 0 and 1 and returns
    // 2.
    if (row + 1 >= static_cast<int>(rows.size()))
      break;
    ++row;
  }
  return row;
}

int ApplyFetchFormulas(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                       std::vector<TFetchCellRow> &rows) {
  int changed = 0;
  for (TFetchCellRow &row : rows) {
    if (!row.Cell)
      continue;
    if (row.HasReference()) {
      const std::string text = row.BuildFormula();
      const std::string code = compiler.CompileFormula(sheet, "", text);
      // A row that does not compile keeps its old formula and is not counted; the remaining rows
      // are still handled.
      if (calc::IsFailedCompile(code))
        continue;
      // The undo state must be recorded before the expression changes, or it would hold the new
      // formula.
      taskmodel::RecordUndoState(*row.Cell);
      SetCellExpression(*row.Cell, fkFormula, {text, code});
      ++changed;
    } else if (row.WasFetch) {
      taskmodel::RecordUndoState(*row.Cell);
      SetCellExpression(*row.Cell, fkFormula, {});
      ++changed;
    }
  }
  return changed;
}

} // namespace designer::formula
