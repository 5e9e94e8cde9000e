#include "runtime/unit_locate.h"

#include "calc/report_calc.h"
#include "calc/task_eval_context.h"
#include "runtime/ostrel_session.h"
#include "share/api/report_files/report_file_loader.h"
#include "share/api/tables/report_table.h"
#include "share/api/tables/rp_dataset.h"
#include "share/api/task/task.h"
#include "sheet/model/book_model.h"

namespace runtime {

std::optional<TUnitRow> SeekUnitRow(TOstrelSession &session, const std::string &key) {
  if (!session.IsOpen() || key.empty())
    return std::nullopt;
  shareapi::TTask &task = session.Task();
  shareapi::TReport *units = shareapi::FileReportOf(task, task.UnitReportName);
  shareapi::TReportTable *table = units ? session.Calc().Tables().TableOf(*units) : nullptr;
  if (!table || !table->IsOpen())
    return std::nullopt;
  shareapi::TRpDataset &t = table->Table();
  t.SetTag(shareapi::MainIndexTag);
  if (!t.Seek(key))
    return std::nullopt;
  return TUnitRow{t.GetFieldText(shareapi::UnitIdField), t.GetFieldText(shareapi::UpidField),
                  t.GetFieldText(shareapi::BtypeField)};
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
