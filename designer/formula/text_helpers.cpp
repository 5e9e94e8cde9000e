/*
 * Turns task and sheet data into display text and reads simple values back from text. The routines
 * keep no state: they work on their arguments and fill strings and lists that the caller owns. The
 * formula listing builds on the others: it filters cells with IsCalculated, writes each one
 * through FormulaLine and PadFormat, and takes the grid cells from model::MainDataCells. Amounts
 * in words and the lookup of sheets are handed on to taskmodel.
 */
#include "designer/formula/text_helpers.h"

#include <cmath>

#include "designer/model/analysis_lists.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/text/number_text.h"

namespace designer::formula {

namespace {

// A formula of blanks only counts as none, and null is accepted, so a failed cell lookup can be
// passed straight in.
bool IsCalculated(const taskmodel::TDataCell *data) {
  return data && !rtl::Trim(data->FormulaZz).empty();
}

// A variable named "HH100", or whose prefix is "@" + its name + "@": it
// stands for a value and is never printed.
bool IsSelfNamedVariable(const taskmodel::THeadMainCell &cell, const taskmodel::TDataCell &data) {
  return cell.Name == "HH100" ||
         rtl::UpperCase(data.Extras().Prefix) == "@" + rtl::UpperCase(cell.Name) + "@";
}

// "B3:=" is four bytes long and gets two leading blanks, so the formulas of short names line up; a
// name of four bytes or more gets none.
std::string FormulaLine(const std::string &name, const taskmodel::TDataCell &data) {
  return PadFormat(name + ":=", 6, false) + data.FormulaZz;
}

} // namespace

std::string MoneyToChinese(bool capital, double amount) {
  return taskmodel::AmountInWords(capital, amount);
}

void TaskStatusText(int status, std::string &text) {
  switch (status) {
  case 0:
    text = "活动任务";
    break;
  case 1:
    text = "新任务";
    break;
  case 2:
    text = "非活动任务";
    break;
  case -1:
    text = "非法任务";
    break;
  default:
    break;
  }
}

std::int64_t RoundUpToInt(double number) {
  // 2.1 truncates to 2, differs from it and gives 3; 2.0 equals its truncation and stays 2.
  const double whole = std::trunc(number);
  return static_cast<std::int64_t>(whole) + (number != whole ? 1 : 0);
}

void ListCalcItemNames(const taskmodel::TTask &task, std::vector<std::string> &strings,
                       bool withSecondField, bool asMacros, std::string_view typeSet) {
  const bool every = typeSet.find('*') != std::string_view::npos;
  for (const taskmodel::TCalcItem &item : task.CalcItems) {
    // An item without compiled code gets a blank as its letter, so it is listed only for "*" or
    // for a set that contains a blank.
    const char letter = item.Compiled.empty() ? ' ' : item.Compiled[0];
    if (!every && typeSet.find(letter) == std::string_view::npos)
      continue;
    std::string line = asMacros ? "%" + item.Name + "%" : item.Name;
    if (withSecondField)
      line += " [" + item.Formula + "]";
    strings.push_back(std::move(line));
  }
}

void SheetCodesOf(const taskmodel::TTask *task, const taskmodel::TReport &sheet,
                  std::vector<std::string> &list) {
  if (!task) {
    list.push_back(sheet.Name);
    return;
  }
  for (const taskmodel::TReportList *names : {&task->DataReports, &task->OtherReports})
    for (int i = 0; i < names->Count(); ++i)
      list.push_back(names->Name(i));
}

void SheetFormulaLines(const taskmodel::TReport &sheet, std::vector<std::string> &list) {
  // The list starts afresh here, whereas ListCalcItemNames and SheetCodesOf append to what the
  // caller already has.
  list.clear();
  for (const auto &head : sheet.HeadCells) {
    auto *cell = head ? dynamic_cast<taskmodel::THeadMainCell *>(head->MainCell()) : nullptr;
    taskmodel::TDataCell *data =
        cell && cell->Kind == taskmodel::ckData ? cell->DataCell() : nullptr;
    if (!IsCalculated(data))
      continue;
    list.push_back(FormulaLine(cell->Name, *data) +
                   (IsSelfNamedVariable(*cell, *data) ? "(虚拟表元)" : ""));
  }
  for (taskmodel::TMainCell *cell : model::MainDataCells(sheet))
    if (const taskmodel::TDataCell *data = cell->DataCell(); IsCalculated(data))
      list.push_back(FormulaLine(cell->GetName(), *data));
}

std::string PadFormat(std::string_view text, int width, bool leftAligned) {
  std::string out(text);
  // The width counts bytes, not characters, and a text that is already as long or longer is
  // returned whole, never cut.
  if (width > static_cast<int>(out.size()))
    out.insert(leftAligned ? out.size() : 0, static_cast<std::size_t>(width) - out.size(), ' ');
  return out;
}

void SplitByChar(std::string_view text, char separator, std::vector<std::string> &strings) {
  if (rtl::Trim(std::string(text)).empty())
    return;
  // The loop takes a piece only when it finds a separator behind it, so one is added unless the
  // text ends with it. "a;b" and "a;b;" therefore both give two pieces, and "a;;b" gives three
  // with an empty one in the middle. Calling back() needs the blank check above, which rules out
  // an empty text.
  std::string whole(text);
  if (whole.back() != separator)
    whole += separator;
  std::size_t from = 0;
  for (std::size_t at = whole.find(separator); at != std::string::npos;
       at = whole.find(separator, from)) {
    strings.push_back(whole.substr(from, at - from));
    from = at + 1;
  }
}

int StrToIntDefault(std::string_view text, int def) {
  return text.empty() ? def : rtl::StrToIntDef(text, def);
}

taskmodel::TReport *SheetOfTask(const taskmodel::TTask *task, std::string_view code) {
  return task ? taskmodel::FileReportOf(*task, code) : nullptr;
}

taskmodel::TReport *SheetInTaskOf(taskmodel::TReport &sheet, std::string_view code) {
  // Without a task the code is not looked at, so the sheet returned need not be the one the code
  // names.
  return sheet.Task ? sheet.Task->ReportByName(code) : &sheet;
}

} // namespace designer::formula
