/*
 * Looks a unit up in the open task's unit-list table and moves the workbook to it. LocateUnit asks
 * SeekUnitInDirectory for the parent code, which builds a full record key and hands it to
 * SeekUnitRow, where the table itself is searched. An empty result travels back up the chain and
 * becomes false, so the workbook is moved only after a successful lookup.
 */
#include "runtime/unitpanel/unit_locate.h"

#include "calc/report_calc.h"
#include "calc/task_eval_context.h"
#include "runtime/session/ostrel_session.h"
#include "share/api/report_files/report_file_loader.h"
#include "share/api/tables/report_table.h"
#include "share/api/tables/rp_dataset.h"
#include "share/api/task/task.h"
#include "sheet/model/book_model.h"

namespace runtime {

std::optional<TUnitRow> SeekUnitRow(TOstrelSession &session, const std::string &key) {
  if (!session.IsOpen() || key.empty())
    return std::nullopt;
  share::api::TTask &task = session.Task();
  share::api::TReport *units = share::api::FileReportOf(task, task.UnitReportName);
  share::api::TReportTable *table = units ? session.Calc().Tables().TableOf(*units) : nullptr;
  if (!table || !table->IsOpen())
    return std::nullopt;
  share::api::TRpDataset &t = table->Table();
  // The tag chosen here stays selected after the return, and a hit leaves the table on the found
  // record, so a caller that needs its old place must save it first.
  t.SetTag(share::api::MainIndexTag);
  if (!t.Seek(key))
    return std::nullopt;
  return TUnitRow{t.GetFieldText(share::api::UnitIdField), t.GetFieldText(share::api::UpidField),
                  t.GetFieldText(share::api::BtypeField)};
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
