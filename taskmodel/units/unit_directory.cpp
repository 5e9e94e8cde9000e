/*
 * Looks up, lists and deletes units through the tables of the task's reports. Every entry point
 * gets its table from DirectoryTableOf, and a missing or closed table counts as holding no units,
 * not as an error. The lookup and the deletion then hand the option's code width to the key
 * routines of unit_records, while the listing walks one period itself and fills the task's query
 * lists beside the caller's record numbers.
 */
#include "taskmodel/units/unit_directory.h"

#include "common/text/text_routines.h"
#include "lib/class/progress.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/units/unit_records.h"

namespace taskmodel {

namespace {

TRpDataset *DirectoryTableOf(TTask &task, const std::string &name) {
  // The cast gives null for a missing report as well as for one of another class, so both end as
  // "no table".
  auto *report = dynamic_cast<TFileTaskReport *>(task.Reports().ReportByName(name));
  TReportTable *table = report ? report->Table() : nullptr;
  return table && table->IsOpen() ? &table->Table() : nullptr;
}

int DirectoryUnitCodeWidth(const TTask &task) {
  return task.Options().Option.UnitCodeWidth();
}

} // namespace

bool UnitInDirectory(TTask &task, std::string_view bbq, std::string_view unitId,
                     std::string_view btype) {
  TRpDataset *units = DirectoryTableOf(task, task.UnitReportName);
  if (!units)
    return false;
  TRpPositionScope keep(*units, MainIndexTag);
  return SeekUnitKeyInTable(*units, bbq, unitId, btype, DirectoryUnitCodeWidth(task));
}

void CollectUnitsOfCurrentPeriod(TTask &task, std::vector<long> &records,
                                 lib::IProgress *progress) {
  task.QueryUnitIds.Clear();
  task.QueryUnitNames.Clear();
  TRpDataset *units = DirectoryTableOf(task, task.UnitReportName);
  if (!units)
    return;
  TTaskContext &context = task.Context();
  const TScopedValue<bool> fromRecords = context.WithValuesInCells(false);
  TRpPositionScope keep(*units, MainIndexTag);
  // The records first: the query moves the table while it reads.
  const std::string key = common::PadRightText(context.CurrentBbq, 8, ' ');
  std::vector<long> period;
  // The padded comparison ends the walk at the next period: "200312" is compared as eight
  // characters, with two blanks at its end.
  for (bool on = units->Seek(key);
       on && !units->Eof() && common::PadRightText(units->GetFieldText(BbqField), 8, ' ') == key;
       on = units->Next())
    period.push_back(units->RecNo());
  const bool hasName = units->FieldByName(UnitNameField) != nullptr;
  for (long recNo : period) {
    if (progress)
      progress->CheckCancel();
    units->GotoBookmark(recNo);
    if (context.MatchesQbe(context.QbeItems)) {
      // The query may have left the table on another record, so this one is selected again before
      // its fields are read.
      units->GotoBookmark(recNo);
      records.push_back(recNo);
      task.QueryUnitIds.Add(units->GetFieldText(UnitIdField));
      // A table without the name field still adds an empty name, which keeps the two query lists
      // index for index.
      task.QueryUnitNames.Add(hasName ? units->GetFieldText(UnitNameField) : std::string());
    }
    if (progress)
      progress->Step(0);
  }
}

int DeleteUnitInReports(TTask &task, const std::vector<TReport *> &reports, std::string_view bbq,
                        std::string_view btype, std::string_view unitId) {
  int deleted = 0;
  // The sum counts records, not reports: one record in one table and twelve rows in another give
  // 13.
  for (TReport *report : reports)
    if (TRpDataset *table = report ? DirectoryTableOf(task, report->Name) : nullptr)
      deleted += DeleteUnitRecords(*table, bbq, unitId, btype, DirectoryUnitCodeWidth(task));
  return deleted;
}

} // namespace taskmodel
