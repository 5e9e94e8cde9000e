/*
 * Adds the stored figures of many units into one result and shows it in the sheets of the current
 * unit. Run turns the option into chosen reports, a filter and periods, then hands accepted unit
 * records one by one to AddUnit, which looks up the same key in the chosen reports' tables. Fixed
 * reports collect their sums in Results; variable-length ones go through planar_ into the tables
 * held by hzTables_. ShowInCells works from what Run left in Results and chosen_, so Run has to
 * come first.
 */
#include "totals/selective/selective_sum.h"

#include "calc/eval/formula_eval.h"
#include "calc/task/task_calc.h"
#include "calc/task/task_eval_context.h"
#include "common/tables/xbase_field_read.h"
#include "lib/class/progress.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/units/unit_records.h"
#include "totals/sums/unit_tree_sum.h"
#include "units/records/record_keys.h"

namespace totals {

namespace {

// Trimmed because key fields are padded to their width: an untrimmed type would not compare equal
// to "0". A table without the field yields empty text.
std::string SelectiveKeyText(taskmodel::TRpDataset &table, const char *name) {
  return table.FieldByName(name) ? rtl::Trim(table.GetFieldText(name)) : std::string();
}

// Blank pieces are dropped, so "R1; R2;" gives R1 and R2. The last piece has no ";" after it: end
// becomes the text's size, and start then passes it, which ends the loop.
std::vector<std::string> SelectiveReportNames(const std::string &text) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string::npos)
      end = text.size();
    const std::string name = rtl::Trim(text.substr(start, end - start));
    if (!name.empty())
      names.push_back(name);
    start = end + 1;
  }
  return names;
}

} // namespace

TSelectiveSum::TSelectiveSum(calc::TTaskCalc &calc, lib::IProgress *progress)
    : calc_(calc), progress_(progress) {}

TSelectiveSum::~TSelectiveSum() = default;

void TSelectiveSum::Run(const TSelectiveSumOption &option) {
  taskmodel::TTask &task = calc_.Task();
  // Comes before the clearing, so a refusal thrown here leaves the results of an earlier run in
  // place.
  CheckSumWritable(task);
  Results.clear();
  Added.clear();
  chosen_.clear();
  // A name that finds no report, or a report without data or a table, is skipped silently; the run
  // is refused when nothing remains.
  for (const std::string &name : SelectiveReportNames(option.Reports))
    if (taskmodel::TReport *report = taskmodel::FileReportOf(task, name))
      if (report->IsDataReport() && !report->HasNoTable())
        chosen_.push_back(report);
  if (chosen_.empty())
    throw rtl::Exception(SelectiveNoReportText);
  taskmodel::TReport *unitReport = taskmodel::FileReportOf(task, task.UnitReportName);
  taskmodel::TReportTable *unitTable = unitReport ? calc_.Tables().TableOf(*unitReport) : nullptr;
  // Without an open unit table there is nothing to walk: the run ends with empty Results and the
  // totals tables untouched.
  if (!unitTable || !unitTable->IsOpen())
    return;
  taskmodel::TRpDataset &units = unitTable->Table();

  calc::TExpList filter;
  const bool filtered = !rtl::Trim(option.Filter).empty();
  if (filtered) {
    // The compiled text begins with its result type, and 'L' is the logical one. A filter that
    // fails to compile or yields another type is refused here, before any totals table is
    // recreated.
    const std::string compiled = calc_.CompileQuiet(*unitReport, option.Filter, "过滤条件");
    if (compiled.empty() || compiled[0] != 'L')
      throw rtl::Exception(std::string(SelectiveFilterInvalidText) + "\r\n" + option.Filter);
    filter = calc::TokenizeCompiledFormula(calc_.Adapter(*unitReport), compiled);
  }

  // The first unit record of each period of the range.
  std::vector<std::string> periods;
  {
    // Both ends are clamped: with two periods, a range of -1 to 5 covers indexes 0 and 1. Periods
    // without a unit record drop out. The inner block puts the table's position back before the
    // tables are set up.
    taskmodel::TRpPositionScope keep(units, taskmodel::MainIndexTag);
    for (int i = std::max(0, option.StartPeriod); i <= option.EndPeriod && i < task.BbqList.Count();
         ++i)
      if (units.Seek(units::PadBbqKey(task.BbqList[i])))
        periods.push_back(task.BbqList[i]);
  }

  if (progress_) {
    progress_->SetMessage(SummingText);
    progress_->SetRange(0, 0, 1, 0);
  }
  const taskmodel::TReportTableOptions options = calc_.Tables().Options();
  for (taskmodel::TReport *report : chosen_) {
    if (report->IsPlanar())
      continue;
    taskmodel::TReportTable *table =
        report == unitReport ? unitTable : calc_.Tables().TableOf(*report);
    TSelectiveSumReport slot;
    slot.Report = report;
    // A report whose table is not open still gets a slot, with no cells, so ShowInCells
    // recalculates it like the others.
    slot.Table = table && table->IsOpen() ? table : nullptr;
    for (taskmodel::TDataCell *cell : report->DataCells)
      if (cell && cell->Owner && cell->IsAutoSum() && slot.Table)
        if (xbase::Field4 *field = table->Table().FieldByName(cell->FieldName())) {
          // Cells and Fields grow in pairs and Sums gets the same length, so one index serves all
          // three. A cell whose field is absent from the table enters none of them.
          slot.Cells.push_back(cell);
          slot.Fields.push_back(field);
        }
    slot.Sums.assign(slot.Cells.size(), 0);
    Results.push_back(std::move(slot));
  }
  // Every variable-length data report's totals table starts empty; the
  // chosen ones are filled.
  const taskmodel::TTaskContext &c = task.Context();
  // planar_ was handed references to the tables in hzTables_, so it is reset before they are
  // destroyed.
  planar_ = TplanarsumCollection();
  hzTables_.clear();
  std::vector<std::pair<taskmodel::TReport *, taskmodel::TRpDataset *>> hzReports;
  for (taskmodel::TReport *report : TaskDataReports(task)) {
    if (!report->IsPlanar() || report->HasNoTable())
      continue;
    auto table = std::make_unique<taskmodel::TRpDataset>(units.Engine());
    taskmodel::CreateReportTable(*report, options, *table,
                                 task.Paths().DataSetPath() + "Hz_" + report->Name + ".Dbf");
    table->SetTag(taskmodel::MainIndexTag);
    if (std::find(chosen_.begin(), chosen_.end(), report) != chosen_.end())
      planar_.Add(task, *report, *table);
    // The raw pointer stays valid after the move below: the vector takes over the owner, while the
    // table itself keeps its address.
    hzReports.emplace_back(report, table.get());
    hzTables_.push_back(std::move(table));
  }
  planar_.SetTarget({c.CurrentBbq, c.CurrentUnitId, c.CurrentBtype, option.UnitName});

  // The filter has to read the stored records of the unit under test, not the values the sheets
  // show.
  auto tableMode = task.Context().WithValuesInCells(false);
  auto *context = dynamic_cast<calc::TTaskEvalContext *>(&calc_.Context());
  taskmodel::TRpPositionScope keep(units, taskmodel::MainIndexTag);
  auto accepts = [&](long record) {
    if (!filtered)
      return true;
    units.GotoRecNo(record);
    const calc::TReturnKey key{units.GetFieldText(taskmodel::BbqField),
                               units.GetFieldText(taskmodel::UnitIdField),
                               units.GetFieldText(taskmodel::BtypeField)};
    // Optional because the scope needs a task context. Declared outside the if, it lives until the
    // formula has been evaluated for this unit's key.
    std::optional<calc::TTaskEvalContext::TBatchReturnScope> at;
    if (context)
      at.emplace(*context, key);
    return calc_.TokensHold(*unitReport, filter);
  };
  // Rows some modes copied while walking are dropped again when the walk
  // fails: no partial result is shown.
  struct TEmptyOnFailure {
    std::vector<std::pair<taskmodel::TReport *, taskmodel::TRpDataset *>> Tables;
    taskmodel::TReportTableOptions Options;
    std::string Folder;
    // Set after WriteAll, so a failure while writing the rows empties the tables just as a failure
    // in the walk does.
    bool Done = false;
    ~TEmptyOnFailure() {
      if (Done)
        return;
      for (auto &[report, table] : Tables) {
        try {
          table->Close();
          taskmodel::CreateReportTable(*report, Options, *table,
                                       Folder + "Hz_" + report->Name + ".Dbf");
          table->Close();
        } catch (const rtl::Exception &) {
          // Trying: the failure under way is the one to report.
        }
      }
    }
  } empty{hzReports, options, task.Paths().DataSetPath()};
  for (const std::string &period : periods) {
    // The period's records first: the filter reads the tables.
    std::vector<long> records;
    // The chosen records are taken once for each period found, so the caller gives the same index
    // for both ends of the range; two periods would add every chosen unit twice.
    if (option.OnlySelected) {
      for (long record : option.SelectedUnits)
        if (units.GotoRecNo(record))
          records.push_back(record);
    } else {
      for (bool on = units.Seek(units::PadBbqKey(period)); on;
           on = units.SeekNext(units::PadBbqKey(period)))
        if (SelectiveKeyText(units, taskmodel::BtypeField) == "0")
          records.push_back(units.RecNo());
    }
    // Progress advances one step per record either way: AddUnit steps for an accepted unit, the
    // other branch for a rejected one.
    for (long record : records) {
      if (accepts(record))
        AddUnit(units, record);
      else if (progress_)
        progress_->Step(0);
    }
  }
  planar_.WriteAll();
  empty.Done = true;
  for (auto &table : hzTables_)
    table->Close();
}

void TSelectiveSum::AddUnit(taskmodel::TRpDataset &units, long record) {
  taskmodel::TTask &task = calc_.Task();
  const int width = calc_.Tables().Options().UnitCodeWidth;
  // Needed even after accepts: without a filter that test returns before moving the table.
  units.GotoRecNo(record);
  const std::string bbq = SelectiveKeyText(units, taskmodel::BbqField);
  const std::string code = SelectiveKeyText(units, taskmodel::UnitIdField);
  const std::string btype = SelectiveKeyText(units, taskmodel::BtypeField);
  taskmodel::TReport *unitReport = taskmodel::FileReportOf(task, task.UnitReportName);
  for (taskmodel::TReport *report : chosen_) {
    if (!report->IsPlanar())
      continue;
    Tplanarsum *sum = planar_.Find(*report);
    taskmodel::TReportTable *table = calc_.Tables().TableOf(*report);
    if (!sum || !table || !table->IsOpen())
      continue;
    taskmodel::TRpDataset &rows = table->Table();
    taskmodel::TRpPositionScope keep(rows);
    // The matching row numbers are gathered first, then visited one by one. The scope above
    // returns the report's table to where it stood.
    for (long row : taskmodel::UnitRecordNumbers(rows, bbq, code, btype, width))
      if (rows.GotoRecNo(row))
        sum->Accumulate(rows);
  }
  // Field pointers read the record their table stands on, so LocateRecord has to succeed before
  // they are used. A unit without a record in a report adds nothing to it: stored values 3 and 4
  // with one missing record between them sum to 7.
  for (TSelectiveSumReport &slot : Results) {
    if (!slot.Table ||
        (slot.Report != unitReport && !slot.Table->LocateRecord({bbq, code, btype, {}, {}})))
      continue;
    // The unit report's record is the unit table's, where the walk stands.
    for (std::size_t i = 0; i < slot.Fields.size(); ++i)
      if (const double value = common::FieldToFloat(slot.Fields[i]); value != 0)
        slot.Sums[i] += value;
  }
  // Recorded before the cancel check, so after a stop Added still names the unit whose figures
  // were the last to enter the sums.
  Added.push_back(record);
  if (progress_) {
    progress_->Step(0);
    progress_->ProcessMessages();
    progress_->CheckCancel();
  }
}

void TSelectiveSum::ShowInCells(const TSelectiveSumOption &option) {
  taskmodel::TTask &task = calc_.Task();
  // The sums are the sheets' values only: nothing reaches a stored record.
  auto sheetMode = task.Context().WithValuesInCells(true);
  for (TSelectiveSumReport &result : Results)
    for (std::size_t i = 0; i < result.Cells.size(); ++i) {
      (void)result.Cells[i]->Value();
      // Sums stay in long double during the walk and are narrowed to double here, once, which
      // keeps rounding out of the additions.
      result.Cells[i]->SetValue(rtl::FloatToStr(static_cast<double>(result.Sums[i])));
    }
  // A separate loop, so that every sum is in its cell before the first report is recalculated;
  // formulas reading another chosen report would otherwise meet old values.
  for (TSelectiveSumReport &result : Results) {
    calc_.CalcReportFirstPhase(*result.Report, true);
    calc_.CalcReportSecondPhase(*result.Report, false, true);
  }
  taskmodel::TReport *unitReport = taskmodel::FileReportOf(task, task.UnitReportName);
  // These reports get the second phase again once all results have been through both phases. Names
  // without a slot in Results are passed over.
  for (const std::string &name : calc_.CollectDependentDataReports())
    if (taskmodel::TReport *report = taskmodel::FileReportOf(task, name))
      for (TSelectiveSumReport &result : Results)
        if (result.Report == report)
          calc_.CalcReportSecondPhase(*report, true, true);
  // Fixed reports left out of the run are blanked, so figures of the unit shown before do not
  // stand beside the sums. The unit report keeps its cells.
  for (taskmodel::TReport *report : TaskDataReports(task)) {
    if (report == unitReport || report->IsPlanar() ||
        std::find(chosen_.begin(), chosen_.end(), report) != chosen_.end())
      continue;
    for (taskmodel::TDataCell *cell : report->DataCells)
      if (cell)
        cell->SetValue(std::string());
  }
  if (!option.UnitName.empty())
    task.Context().SetCurrentUnitName(option.UnitName);
}

} // namespace totals
