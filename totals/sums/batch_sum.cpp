/*
 * Run refuses an unwritable task first, then holds the context's former period in a scope object
 * and hands the periods one by one to SumPeriod. That method makes the period current before
 * anything else, looks it up in the unit table, and lets one TUnitTreeSum total the own unit and
 * then its tree. A period enters Summed only when both totals have returned, so after an exception
 * the list still tells what was finished.
 */
#include "totals/sums/batch_sum.h"

#include "calc/task/task_calc.h"
#include "lib/class/progress.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/units/unit_records.h"
#include "totals/sums/unit_tree_sum.h"
#include "units/records/record_keys.h"

namespace totals {

namespace {

// The period becomes current for the run and the former one comes back on
// every way out.
class TBatchPeriodScope {
public:
  explicit TBatchPeriodScope(taskmodel::TTaskContext &context)
      : context_(context), former_(context.CurrentBbq) {}
  ~TBatchPeriodScope() { context_.SetBbq(former_); }
  // A copy would set the former period back a second time, when the copy ends.
  TBatchPeriodScope(const TBatchPeriodScope &) = delete;
  TBatchPeriodScope &operator=(const TBatchPeriodScope &) = delete;

private:
  taskmodel::TTaskContext &context_;
  std::string former_;
};

} // namespace

TBatchSum::TBatchSum(calc::TTaskCalc &calc, sheet::model::TBookModel &book,
                     units::TUserList *userList, lib::IProgress *progress)
    : calc_(calc), book_(book), userList_(userList), progress_(progress) {}

void TBatchSum::Run(const std::vector<std::string> &periods) {
  taskmodel::TTask &task = calc_.Task();
  // Before the own unit's records are made in the first period.
  CheckSumWritable(task);
  // Cleared after the check, so a refused run leaves the list of the run before.
  Summed.clear();
  TBatchPeriodScope keep(task.Context());
  if (progress_) {
    progress_->SetMessage(SummingText);
    progress_->SetDetail(SummingText);
    progress_->SetRange(0, static_cast<int32_t>(periods.size()) + 1, 1, 1);
  }
  for (const std::string &period : periods) {
    SumPeriod(period);
    if (progress_) {
      progress_->Step(1);
      progress_->ProcessMessages();
      progress_->CheckCancel();
    }
  }
}

void TBatchSum::SumPeriod(const std::string &period) {
  taskmodel::TTask &task = calc_.Task();
  taskmodel::TTaskContext &c = task.Context();
  c.SetBbq(period);
  taskmodel::TReport *unitReport = taskmodel::FileReportOf(task, task.UnitReportName);
  taskmodel::TReportTable *unitTable = unitReport ? calc_.Tables().TableOf(*unitReport) : nullptr;
  if (!unitTable || !unitTable->IsOpen())
    return;
  {
    taskmodel::TRpDataset &directory = unitTable->Table();
    // The block ends before the totals start, so tag and position of the unit table are already
    // restored for them.
    taskmodel::TRpPositionScope place(directory, taskmodel::MainIndexTag);
    if (!directory.Seek(units::PadBbqKey(period)))
      return;
  }
  if (progress_)
    progress_->SetDetail(c.BbqCaption(period));
  // Reached only when the period has unit records, so an empty period does not gain own summary
  // records.
  if (!book_.OwnSummaryExists())
    book_.CreateOwnSummaryRecords();
  const std::string own = task.RegInfo.UserId;
  TUnitTreeSum sum(calc_, userList_, progress_);
  sum.RunUnitSum(own);
  sum.SumUnitTree(TaskDataReports(task), own, false, true);
  Summed.push_back(period);
}

} // namespace totals
