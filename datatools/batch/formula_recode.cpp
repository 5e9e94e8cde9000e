/*
 * Turns two formula texts into unit-code changes in three steps that run in order. SetFormulas
 * compiles and type-checks the texts, BuildCandidates evaluates the compiled forms on the records
 * of the given periods, and Apply hands the rows still ticked to a TEverySetRecode one at a time.
 * The steps are joined by the compiled strings kept in the object and by the public Candidates
 * list, whose Checked flags a caller may change before Apply.
 */
#include "datatools/batch/formula_recode.h"

#include "calc/compiler/formula_compiler.h"
#include "calc/task/task_calc.h"
#include "common/text/text_routines.h"
#include "datatools/batch/unit_recode_sets.h"
#include "datatools/scripts/script_formulas.h"
#include "lib/class/progress.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_options.h"
#include "taskmodel/task/task_reports.h"
#include "taskmodel/text/period_codes.h"

namespace datatools {

namespace {

taskmodel::TReport &RecodeUnitReportOf(calc::TTaskCalc &calc) {
  taskmodel::TTask &task = calc.Task();
  taskmodel::TReport *report = taskmodel::FileReportOf(task, task.UnitReportName);
  if (!report)
    throw rtl::Exception("找不到报表户名录表!");
  return *report;
}

// The compiled form, or the compiler's message raised.
std::string CompileRecodeFormula(calc::TTaskCalc &calc, const char *caption,
                                 const std::string &text) {
  calc::TFormulaCompiler &compiler = calc.Compiler();
  // The raise mode lasts until this function returns. A failure that comes back as a result
  // instead of an exception is caught by the check below, so a failed form is not handed on as a
  // formula.
  calc::TFormulaCompiler::TRaiseModeScope raise(compiler);
  const std::string compiled =
      compiler.CompileFormulaText(&calc.Adapter(RecodeUnitReportOf(calc)), caption, text);
  if (calc::IsFailedCompile(compiled))
    throw rtl::Exception(std::string(caption) + text);
  return compiled;
}

} // namespace

TFormulaRecode::TFormulaRecode(calc::TTaskCalc &calc) : calc_(calc) {}

void TFormulaRecode::SetFormulas(const std::string &condition, const std::string &newCode) {
  // Both stored formulas are dropped first and set again only at the end, so after an exception
  // BuildCandidates gives an empty list instead of working with an older pair.
  condition_.clear();
  newCode_.clear();
  std::string compiledCondition;
  if (!rtl::Trim(condition).empty()) {
    compiledCondition = CompileRecodeFormula(calc_, ConditionCaption, condition);
    // The first character of a compiled form is its result type: 'L' for the condition here, 'C'
    // for the new code below.
    if (compiledCondition[0] != 'L')
      throw rtl::Exception(ConditionNotLogicalText);
  }
  if (rtl::Trim(newCode).empty())
    throw rtl::Exception(NewCodeNotTextText);
  const std::string compiledCode = CompileRecodeFormula(calc_, NewCodeCaption, newCode);
  if (compiledCode[0] != 'C')
    throw rtl::Exception(NewCodeNotTextText);
  condition_ = compiledCondition;
  newCode_ = compiledCode;
}

void TFormulaRecode::BuildCandidates(const std::vector<std::string> &periods) {
  Candidates.clear();
  Problems.clear();
  if (newCode_.empty())
    return;
  taskmodel::TTask &task = calc_.Task();
  taskmodel::TTaskReport *unitReport = task.Reports().UnitReport();
  taskmodel::IContextReport *report = unitReport ? unitReport->ContextReport() : nullptr;
  taskmodel::IContextFormulaEngine *engine = task.Context().FormulaEngine();
  if (!report || !report->Table() || !engine)
    return;
  taskmodel::IUnitTable &table = *report->Table();
  const int width = task.Options().Option.UnitCodeWidth();
  taskmodel::TReportTable *units = calc_.Tables().TableOf(RecodeUnitReportOf(calc_));
  const std::string nameField =
      units && units->IsOpen() ? UnitNameFieldOf(task, units->Table()) : std::string();
  // Formulas read the unit and period of the record the table stands on.
  auto fromTable = task.Context().WithValuesInCells(false);
  taskmodel::TTablePositionScope keep(table);
  table.SetTag(taskmodel::MainIndexTag);
  for (const std::string &bbq : periods) {
    // The main index is sought by the period padded to eight characters: "202401" becomes "202401"
    // and two blanks.
    const std::string key = common::PadRightText(bbq, 8, ' ');
    // The record numbers are gathered before any formula runs, so the walk over the index does not
    // depend on where an evaluation leaves the table.
    std::vector<long> records;
    for (bool on = table.Seek(key); on; on = table.SeekNext(key))
      records.push_back(table.RecNo());
    for (long recNo : records) {
      if (!table.GotoRecNo(recNo))
        continue;
      if (!condition_.empty() && !LogicalResultHolds(engine->Evaluate(*report, condition_)))
        continue;
      TRecodeCandidate row;
      row.Bbq = bbq;
      row.OldId = rtl::Trim(table.FieldText(taskmodel::UnitIdField));
      row.Name = rtl::Trim(table.FieldText(nameField));
      row.Btype = rtl::Trim(table.FieldText(taskmodel::BtypeField));
      row.RecNo = recNo;
      const std::string result = engine->Evaluate(*report, newCode_);
      // The value as a text cell stores it (no quotes), never cut.
      row.NewId = rtl::Trim(engine->FormatResult(*report, 'C', result));
      const std::string where =
          taskmodel::BbqCaption(bbq, task.BbqKind) + " " + row.OldId + "(" + row.Name + "): ";
      // The raw result is tested for the error mark before the formatted text is looked at, so a
      // failed formula is not reported as an empty or overlong code. The length is counted in
      // bytes: with a width of 9, a code of 10 goes to Problems. A code equal to the old one lands
      // in neither list.
      if (result == std::string(1, taskmodel::EvalErrorMark))
        Problems.push_back(where + "修改后的报表户公式求值出错");
      else if (row.NewId.empty())
        Problems.push_back(where + "修改后的报表户代码为空");
      else if (static_cast<int>(row.NewId.size()) > width)
        Problems.push_back(where + "修改后的报表户代码" + row.NewId + "超过" +
                           std::to_string(width) + "位");
      else if (row.NewId != row.OldId)
        Candidates.push_back(row);
    }
  }
}

int TFormulaRecode::Apply(TEverySetRecode &recode, lib::IProgress *progress,
                          const std::function<void(const std::string &)> &log) {
  CheckUnitCodeWriteAllowed(calc_.Task());
  if (progress) {
    progress->SetMessage(RecodeRunningText);
    progress->SetRange(0, static_cast<int32_t>(Candidates.size()), 1, 0);
  }
  const int width = calc_.Task().Options().Option.UnitCodeWidth();
  int changed = 0;
  for (const TRecodeCandidate &row : Candidates) {
    // Unticked rows step the progress too, since its range is the whole candidate list. The call
    // stands outside the try below, so an exception from it ends the run at once.
    lib::StepProgress(progress);
    if (!row.Checked)
      continue;
    const std::string line = row.NewId + "\t" + row.Name;
    log(line);
    taskmodel::TRpDataset *units = recode.CurrentUnitTable();
    // This looks only in the current set and sees the rows already applied: when two rows of one
    // period and type get the same new code, the first is changed and the second is logged as
    // taken. The other sets are checked inside Recode.
    if (units) {
      taskmodel::TRpPositionScope keep(*units, taskmodel::MainIndexTag);
      if (taskmodel::SeekUnitKeyInTable(*units, row.Bbq, row.NewId, row.Btype, width)) {
        log("ERR:" + line + "已存在!");
        continue;
      }
    }
    taskmodel::TUnitRecode change;
    change.OldId = row.OldId;
    change.NewId = row.NewId;
    change.Btype = row.Btype;
    // The one period must be named here, because Recode takes an empty list to mean every period.
    change.Periods = {row.Bbq};
    try {
      // Recode returns the number of values written, not of units: a result of 12 still adds one
      // to the count, and 0 means no record had the old code.
      if (recode.Recode(change) > 0)
        ++changed;
      else
        log("ERR:" + line + ":" + RecodeUnitMissingText + row.OldId);
    } catch (const rtl::Exception &e) {
      // A cancel is passed on, otherwise it would be logged as this row's failure and the loop
      // would continue. The closing count is then not logged.
      if (lib::IsCancelException(e))
        throw;
      log("ERR:" + line + ":" + e.Message);
    }
  }
  log("成功修改" + std::to_string(changed) + "户!");
  return changed;
}

} // namespace datatools
