/*
 * Lists the rows of a whole unit tree under the key of its top unit. FillLowerUnitRows finds the
 * tables through the task, makes the target file and calls CollectLowerUnitRows, which puts the
 * source on its main index and starts a TLowerRowsWalk. The walk goes depth first: it reads the
 * lower units of a code, copies the rows of one, and descends into it if it is a summary unit.
 * Record numbers and unit texts are gathered before they are used, because the recursion moves the
 * same table cursors.
 */
#include "totals/sums/lower_unit_rows.h"

#include <set>
#include <vector>

#include "calc/task/task_calc.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "sheet/model/sheet/sheet_model.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "totals/sums/unit_tree_sum.h"
#include "units/records/record_appends.h"
#include "units/records/record_keys.h"
#include "units/records/record_search.h"

namespace totals {

namespace {

struct TLowerUnit {
  std::string Code;
  std::string Btype;
  std::string Name;
};

// The met set serves the whole walk and nothing leaves it on return, so a second meeting on
// another branch raises as well. The tables are held by reference and must outlive the walk.
class TLowerRowsWalk {
public:
  TLowerRowsWalk(taskmodel::TRpDataset &units, int width, const std::string &period,
                 const std::string &top, taskmodel::TRpDataset &source,
                 taskmodel::TRpDataset &target)
      : units_(units), width_(width), period_(period), top_(top), source_(source), target_(target) {
  }

  void Walk(const std::string &code) {
    // Only the outermost call finds the set empty. It enters the top unit, so if A has the summary
    // unit B below it and B has A below it, the walk raises on reaching A again.
    if (met_.empty())
      met_.insert(MetKey(code, SummaryType));
    for (const TLowerUnit &lower : LowerUnits(code)) {
      if (!met_.insert(MetKey(lower.Code, lower.Btype)).second)
        throw rtl::Exception(
            sheet::model::FillPlaceholders(SumCycleText, {lower.Code, lower.Name}));
      CopyRows(lower);
      if (lower.Btype == SummaryType)
        Walk(lower.Code);
    }
  }

private:
  // Codes differing only in case count as one unit, while one code under two types counts as two.
  static std::string MetKey(const std::string &code, const std::string &btype) {
    return rtl::UpperCase(code) + "|" + btype;
  }

  std::vector<TLowerUnit> LowerUnits(const std::string &code) {
    std::vector<long> records;
    {
      taskmodel::TRpPositionScope keep(units_, taskmodel::TreeIndexTag);
      // The tree index finds records by period and upper unit code; the scope keeps that index
      // only for this search.
      units::CollectKeyRecordNumbers(
          units_, units::PadBbqKey(period_) + units::PadUnitCodeKey(code, width_), records);
    }
    std::vector<TLowerUnit> out;
    taskmodel::TRpPositionScope keep(units_);
    for (long record : records) {
      units_.GotoRecNo(record);
      auto text = [this](const char *field) {
        return units_.FieldByName(field) ? rtl::Trim(units_.GetFieldText(field)) : std::string();
      };
      out.push_back({text(taskmodel::UnitIdField), text(taskmodel::BtypeField),
                     text(taskmodel::UnitNameField)});
    }
    return out;
  }

  void CopyRows(const TLowerUnit &lower) {
    std::vector<long> rows;
    // The closing "0" is the value data rows carry in TotalRowField, so subtotal rows are not
    // collected.
    units::CollectKeyRecordNumbers(
        source_, taskmodel::MakeUnitKey(period_, lower.Code, lower.Btype, width_) + "0", rows);
    taskmodel::TRpPositionScope keep(source_);
    for (long row : rows) {
      source_.GotoRecNo(row);
      // Rows whose option text begins with "1" are left out; in a table without that field no row
      // is.
      if (source_.FieldByName(taskmodel::OptionField) &&
          rtl::Trim(source_.GetFieldText(taskmodel::OptionField)).starts_with("1"))
        continue;
      target_.AppendStart(true);
      // The whole record is copied first and the key fields are overwritten after it; the other
      // way round the lower unit's code and type would come back.
      taskmodel::CopyRecordFields(*target_.Handle(), *source_.Handle());
      target_.SetFieldText(taskmodel::TotalRowField, "0");
      target_.SetFieldText(taskmodel::UnitIdField, top_);
      target_.SetFieldText(taskmodel::BtypeField, SummaryType);
      target_.SetFieldText(taskmodel::OptionField, "0");
      target_.Post();
    }
  }

  taskmodel::TRpDataset &units_;
  int width_;
  std::string period_;
  std::string top_;
  taskmodel::TRpDataset &source_;
  taskmodel::TRpDataset &target_;
  std::set<std::string> met_;
};

} // namespace

void CollectLowerUnitRows(taskmodel::TRpDataset &unitTable, int unitCodeWidth,
                          const std::string &period, const std::string &unitCode,
                          taskmodel::TRpDataset &source, taskmodel::TRpDataset &target) {
  // CopyRows searches by main index keys without choosing a tag itself, so the tag must be set
  // here.
  taskmodel::TRpPositionScope keepSource(source, taskmodel::MainIndexTag);
  TLowerRowsWalk(unitTable, unitCodeWidth, period, unitCode, source, target).Walk(unitCode);
}

void FillLowerUnitRows(taskmodel::TTask &task, calc::TTaskCalc &calc, taskmodel::TReport &report,
                       taskmodel::TRpDataset &target) {
  if (!report.IsPlanar() || !report.IsDataReport())
    return;
  taskmodel::TReport *unitReport = taskmodel::FileReportOf(task, task.UnitReportName);
  taskmodel::TReportTable *units = unitReport ? calc.Tables().TableOf(*unitReport) : nullptr;
  taskmodel::TReportTable *source = calc.Tables().TableOf(report);
  if (!units || !units->IsOpen() || !source || !source->IsOpen())
    return;
  const taskmodel::TReportTableOptions options = calc.Tables().Options();
  // The reasons to do nothing are all tested above, so the target is closed and its file made only
  // when it will be filled.
  target.Close();
  taskmodel::CreateReportTable(report, options, target,
                               task.Paths().DataSetPath() + "Hz_" + report.Name + ".Dbf");
  target.SetTag(taskmodel::MainIndexTag);
  const taskmodel::TTaskContext &c = task.Context();
  CollectLowerUnitRows(units->Table(), options.UnitCodeWidth, c.CurrentBbq, c.CurrentUnitId,
                       source->Table(), target);
}

} // namespace totals
