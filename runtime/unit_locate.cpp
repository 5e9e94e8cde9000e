/*
 * Finds a unit's record in the open task's unit-list table and can move the workbook to it.
 * LocateUnit calls SeekUnitInDirectory, which builds the record key from period, unit and type and
 * passes it to SeekUnitRow. A closed session, an empty key, a table that is absent or not open, or
 * a key that is not found gives an empty result, and the workbook then stays where it is.
 */
#include "runtime/unitpanel/unit_locate.h"

#include "calc/task/task_calc.h"
#include "calc/task/task_eval_context.h"
#include "runtime/session/ostrel_session.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/task.h"
#include "sheet/model/book/book_model.h"

namespace runtime {

std::optional<TUnitRow> SeekUnitRow(TOstrelSession &session, const std::string &key) {
  if (!session.IsOpen() || key.empty())
    return std::nullopt;
  taskmodel::TTask &task = session.Task();
  taskmodel::TReport *units = taskmodel::FileReportOf(task, task.UnitReportName);
  taskmodel::TReportTable *table = units ? session.Calc().Tables().TableOf(*units) : nullptr;
  if (!table || !table->IsOpen())
    return std::nullopt;
  taskmodel::TRpDataset &t = table->Table();
  // Seek works on the active index, so the main index is chosen first. Neither the tag nor the
  // position is put back afterwards.
  t.SetTag(taskmodel::MainIndexTag);
  if (!t.Seek(key))
    return std::nullopt;
  return TUnitRow{t.GetFieldText(taskmodel::UnitIdField), t.GetFieldText(taskmodel::UpidField),
                  t.GetFieldText(taskmodel::BtypeField)};
}

std::optional<std::string> SeekUnitInDirectory(TOstrelSession &session, const std::string &period,
                                               const std::string &unit, const std::string &type) {
  if (!session.IsOpen())
    return std::nullopt;
  const std::optional<TUnitRow> row =
      SeekUnitRow(session, session.Task().Context().MakeRecordKey(period, unit, type));
  if (!row)
    return std::nullopt;
  return row->Upid;
}

bool LocateUnit(TOstrelSession &session, const std::string &period, const std::string &unit,
                const std::string &type) {
  const std::optional<std::string> upid = SeekUnitInDirectory(session, period, unit, type);
  if (!upid)
    return false;
  session.Book().GoToUnit(period, unit, type, *upid);
  return true;
}

} // namespace runtime
