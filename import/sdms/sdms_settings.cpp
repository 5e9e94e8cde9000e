/*
 * Works on the task's unit report and on option objects the caller passes in, and keeps no state
 * between calls. The report is scanned for character cells, and the default industry-code cell is
 * picked from that list. The apply functions test the form's input first and write to the option
 * afterwards, so an exception leaves the option as it was. Script lines are checked and saved by
 * separate calls: saving does not check them, so a caller that wants a valid file must run the
 * check first.
 */
#include "import/sdms/sdms_settings.h"

#include "calc/task/task_calc.h"
#include "common/text/text_routines.h"
#include "import/import_text.h"
#include "import/mapping_files.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/codes/code_dictionary.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task_tools/data_cell_places.h"

namespace import {

namespace {

// Gives a reference, so callers need no null test; a task whose unit report cannot be found ends
// in an exception here.
taskmodel::TReport &SdmsUnitReport(const taskmodel::TTask &task) {
  taskmodel::TReport *report = taskmodel::FileReportOf(task, task.UnitReportName);
  if (!report)
    throw rtl::Exception("不能得到目的报表:" + task.UnitReportName);
  return *report;
}

} // namespace

std::vector<std::pair<std::string, std::string>> SdmsCharacterCells(const taskmodel::TTask &task) {
  std::vector<std::pair<std::string, std::string>> cells;
  taskmodel::TReport &report = SdmsUnitReport(task);
  // Cells are collected row by row, left to right. SdmsDefaultHydmCell takes the first match in
  // this order, so changing the walk can change the default cell.
  for (int row = 0; row < report.RowCount; ++row)
    for (int col = 0; col < report.ColCount; ++col) {
      taskmodel::TCell *cell = report.CellAt(row, col);
      // The null and IsMaincell tests must stay ahead of MainCell(), whose result is used here and
      // below without a test of its own.
      if (!cell || !cell->IsMaincell() || cell->MainCell()->IsLabel())
        continue;
      taskmodel::TMainCell *main = cell->MainCell();
      const taskmodel::TDataCell *data = main->DataCell();
      if (!data || data->DataType != taskmodel::dtChar)
        continue;
      cells.emplace_back(main->CellName(), main->CellName() + " " + data->TitleOrFieldName());
    }
  return cells;
}

std::string SdmsDefaultHydmCell(const taskmodel::TTask &task, const THYDMOption &option) {
  const auto cells = SdmsCharacterCells(task);
  // The configured cell gets a full pass of its own, so it wins even when a cell of the industry
  // group stands earlier in the report. The name returned is the report's spelling, not the
  // option's.
  for (const auto &[name, shown] : cells)
    if (!option.Cell.empty() && rtl::SameText(name, option.Cell))
      return name;
  taskmodel::TReport &report = SdmsUnitReport(task);
  for (const auto &[name, shown] : cells) {
    // The list carries texts alone, so the cell is looked up again by name to read its code group.
    taskmodel::TCell *cell = report.CellByRef(name);
    const taskmodel::TDataCell *data = cell ? cell->MainCell()->DataCell() : nullptr;
    if (data && data->IsCodeCell() && rtl::SameText(data->CodeName, SdmsIndustryCodeGroup))
      return name;
  }
  return {};
}

void ApplyHydmForm(THYDMOption &option, bool needTrans, const std::string &cell,
                   const std::vector<std::string> &memoLines) {
  // Lines are gathered in a local list, so a bad line late in the memo leaves the option's cell
  // and lines untouched.
  std::vector<std::string> lines;
  if (needTrans) {
    if (cell.empty())
      throw rtl::Exception(SdmsNoHydmCellText);
    for (std::size_t i = 0; i < memoLines.size(); ++i) {
      const std::string line = rtl::Trim(memoLines[i]);
      if (line.empty())
        continue;
      // The split is at the first "=", and both sides must hold more than blanks: "16=A16" passes,
      // while "16", "=A16" and "16=" are refused. Blank lines are dropped but still counted, so
      // the number in the message is the line's place in the memo.
      const std::size_t eq = line.find('=');
      if (eq == std::string::npos || rtl::Trim(std::string_view(line).substr(0, eq)).empty() ||
          rtl::Trim(std::string_view(line).substr(eq + 1)).empty())
        throw rtl::Exception("第" + std::to_string(i + 1) +
                             "行行业代码设置有误,正确地形式为16=A16");
      lines.push_back(line);
    }
  }
  option.NeedTrans = needTrans;
  if (needTrans) {
    option.Cell = cell;
    option.Lines = lines;
  }
}

void CheckSdmsCodeFormula(calc::TTaskCalc &calc, const taskmodel::TTask &task,
                          const std::string &text) {
  const std::string formula = rtl::Trim(text);
  if (formula.empty())
    throw rtl::Exception(SdmsEmptyFormulaText);
  // The first character of the compiled text is taken as the result type: 'C' passes, and any
  // other letter or an empty result is refused.
  const std::string compiled =
      calc.CompileQuiet(SdmsUnitReport(task), formula, "代码公式" + formula);
  if (compiled.empty() || compiled[0] != 'C')
    throw rtl::Exception(SdmsBadCodeFormulaText);
}

void ApplyUnitCodeForm(TSdMsOption &option, calc::TTaskCalc &calc, const taskmodel::TTask &task,
                       bool useFormula, const std::string &text) {
  if (useFormula)
    CheckSdmsCodeFormula(calc, task, text);
  // The text is stored even when the formula is switched off. It has then not been checked, and is
  // checked once the form is applied with the formula on.
  option.UnitCodeNeedTrans = useFormula;
  option.UnitCodeExp = rtl::Trim(text);
}

void ApplyUpperCodeForm(TSdMsOption &option, calc::TTaskCalc &calc, const taskmodel::TTask &task,
                        bool byFileName, const std::string &text, bool sumToTop,
                        const std::string &sumCode) {
  // The formula is needed when codes do not come from file names, so the check runs in the
  // opposite case to the unit-code form.
  if (!byFileName)
    CheckSdmsCodeFormula(calc, task, text);
  option.GenByFile = byFileName;
  option.UpperCodeExp = rtl::Trim(text);
  option.SumToTop = sumToTop;
  // Without summing, the earlier SumCode stays in the option and SdmsSelectedSumCode can offer it
  // again.
  if (sumToTop)
    option.SumCode = sumCode;
}

std::vector<std::string> SdmsCodeGroupNames(taskmodel::TTask &task) {
  std::vector<std::string> names;
  taskmodel::TCodeDictionary &codes = task.CodeDictionary();
  for (int i = 0; i < codes.GroupCount(); ++i)
    names.push_back(codes.NameAt(i));
  return names;
}

std::string SdmsSelectedSumCode(const TSdMsOption &option) {
  return option.SumCode.empty() ? SdmsAreaCodeGroup : option.SumCode;
}

std::string CheckSdmsScriptLines(const taskmodel::TTask &task,
                                 const std::vector<std::string> &lines, const std::string &lead) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // With the lead "表元对应设置," and a blank second line the result is "表元对应设置,第2行有空行!". A line
    // refused by the mapping check gives that check's own message, without lead or line number.
    if (rtl::Trim(lines[i]).empty())
      return lead + "第" + std::to_string(i + 1) + "行有空行!";
    try {
      taskmodel::CheckCellMapping(task, rtl::Trim(lines[i]), false);
    } catch (const rtl::Exception &e) {
      return e.Message;
    }
  }
  return {};
}

std::string SdmsScriptPath(const taskmodel::TTask &task) {
  return TaskResourceFile(task, SdmsScriptFileName);
}

std::vector<std::string> ReadSdmsScript(const taskmodel::TTask &task) {
  return TextLines(fs::ReadFile(SdmsScriptPath(task)).value_or(""));
}

void SaveSdmsScript(const taskmodel::TTask &task, const std::vector<std::string> &lines) {
  if (task.IsReadonlyLogin())
    throw rtl::Exception(SdmsReadonlyEditText);
  std::string text;
  // The last line gets its line end too; an empty list writes an empty text.
  for (const std::string &line : lines)
    text += line + "\r\n";
  fs::ReplaceFile(SdmsScriptPath(task), text);
}

} // namespace import
