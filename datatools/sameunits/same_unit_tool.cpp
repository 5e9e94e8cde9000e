/*
 * Lists the units named in a list report's table and deletes the ticked ones from the task's
 * unit-list table. Fill reads the source table into rows, SetTicked marks them, and DeleteTicked
 * works from those rows without reading the source table again. Ticks live in the rows, so a new
 * Fill drops them. Deletion goes by unit code and covers every period of the task, whichever row
 * was ticked.
 */
#include "datatools/sameunits/same_unit_tool.h"

#include <algorithm>
#include <set>

#include "lib/class/progress.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "sheet/model/grids/rp_db_grid.h"
#include "sheet/model/sheet/sheet_edit_state.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_options.h"
#include "taskmodel/task/task_reports.h"
#include "units/records/record_fields.h"
#include "units/records/record_search.h"

namespace datatools {

bool CanUseSameUnitTool(const taskmodel::TTask &task, const taskmodel::TReport &report) {
  return task.Context().IsSameUnitDataSet() && report.Kind == taskmodel::rkList &&
         sheet::model::UnitCodeCellOf(report) != nullptr;
}

TSameUnitTool::TSameUnitTool(taskmodel::TTask &task, const taskmodel::TReport &source,
                             taskmodel::TRpDataset &sourceTable)
    : task_(task), source_(sourceTable) {
  // Without a unit code cell codeField_ stays empty and Fill lists nothing.
  if (const taskmodel::TDataCell *code = sheet::model::UnitCodeCellOf(source))
    codeField_ = code->FieldName();
  // Fill reads the values in this order, so Values[i] of a row belongs to columns_[i].
  for (const taskmodel::TDataCell *cell : source.DataCells)
    columns_.push_back({cell->TitleOrFieldName(), cell->FieldName()});
}

void TSameUnitTool::Fill(lib::IProgress *progress) {
  rows_.clear();
  if (codeField_.empty() || !source_.Active())
    return;
  if (progress) {
    progress->SetMessage(FillingToolText);
    progress->SetRange(0, 100, 1, 0);
  }
  taskmodel::TRpPositionScope keep(source_);
  for (source_.First(); !source_.Eof(); source_.Next()) {
    if (progress) {
      progress->CheckCancel();
      // The rows are not counted beforehand, so the bar starts over whenever it reaches its
      // maximum.
      if (progress->GetPosition(0) >= progress->GetMax(0))
        progress->SetPosition(0, 0);
      progress->Step(0);
    }
    if (units::IsRecordOptionOn(source_) || units::IsTotalRow(source_))
      continue;
    TSameUnitToolRow row;
    row.Code = rtl::Trim(source_.GetFieldText(codeField_));
    // A row naming no unit has nothing to remove.
    if (row.Code.empty())
      continue;
    for (const TSameUnitToolColumn &column : columns_)
      row.Values.push_back(rtl::Trim(source_.GetFieldText(column.Field)));
    rows_.push_back(std::move(row));
  }
}

void TSameUnitTool::SetTicked(std::size_t row, bool ticked) {
  if (row < rows_.size())
    rows_[row].Ticked = ticked;
}

int TSameUnitTool::TickedCount() const {
  return static_cast<int>(std::count_if(rows_.begin(), rows_.end(),
                                        [](const TSameUnitToolRow &r) { return r.Ticked; }));
}

int TSameUnitTool::DeleteTicked(lib::IProgress *progress) {
  if (task_.Options().InProtect)
    throw rtl::Exception(sheet::model::ProtectedTaskText);
  if (task_.IsReadonlyLogin())
    throw rtl::Exception(sheet::model::ReadonlyUserText);
  if (!task_.Context().IsSameUnitDataSet())
    throw rtl::Exception(NotSameUnitSetToolText);
  // A missing report and one of another class both give null here and end in the same refusal.
  auto *unitReport = dynamic_cast<taskmodel::TFileTaskReport *>(task_.Reports().UnitReport());
  taskmodel::TReportTable *unitTable = unitReport ? unitReport->Table() : nullptr;
  if (!unitTable || !unitTable->IsOpen())
    throw rtl::Exception(NoUnitTableToolText);

  // Collected first: deleting while walking the list would skip rows.
  std::vector<std::string> codes;
  // Several rows may name the same unit; its code is taken once, in order of first appearance.
  std::set<std::string> seen;
  for (const TSameUnitToolRow &row : rows_)
    if (row.Ticked && seen.insert(row.Code).second)
      codes.push_back(row.Code);

  taskmodel::TRpDataset &table = unitTable->Table();
  const int width = unitTable->Options().UnitCodeWidth;
  // The table belongs to the unit report, so the index it had is put back on the normal way out
  // and on an exception.
  const std::string tag = table.TagName();
  table.SetTag(taskmodel::MainIndexTag);
  if (progress) {
    progress->SetMessage(DeletingTickedText);
    progress->SetRange(0, 100, 1, 0);
  }
  int removed = 0;
  try {
    for (const std::string &code : codes) {
      // Each code is paired with every period: 2 codes over 12 periods make 24 deletions by key.
      for (int i = 0; i < task_.BbqList.Count(); ++i) {
        if (progress) {
          progress->CheckCancel();
          if (progress->GetPosition(0) >= progress->GetMax(0))
            progress->SetPosition(0, 0);
          progress->Step(0);
        }
        units::DeleteRecordsByKey(table, taskmodel::MakeUnitKey(task_.BbqList[i], code, "0", width),
                                  true);
      }
      // Rows go only after all periods of their code are done. If an exception stops the loop,
      // finished units are off the list and the interrupted one is still there, ticked.
      std::erase_if(rows_, [&code](const TSameUnitToolRow &r) { return r.Code == code; });
      // Counts unit codes, not the records deleted for them.
      ++removed;
    }
  } catch (...) {
    table.SetTag(tag);
    throw;
  }
  table.SetTag(tag);
  return removed;
}

} // namespace datatools
