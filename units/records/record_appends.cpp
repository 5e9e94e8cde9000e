#include "units/records/record_appends.h"

#include "taskmodel/context/task_context.h"
#include "taskmodel/model/report_table_fields.h"
#include "taskmodel/tables/report_table.h"

namespace units {

long AppendUnitRecord(TRpDataset *table, std::string_view period, std::string_view code,
                      std::string_view type, std::string_view name, std::string_view parentCode) {
  if (!table)
    return -1;
  table->BeginAppend();
  xbase::Data4 &data = *table->Handle();
  for (int i = 1; i <= table->FieldCount(); ++i) {
    xbase::Field4 &field = *table->FieldAt(i);
    if (field.Nullable())
      data.AssignNull(field);
  }
  // Each field found once (a load appends every record this way).
  taskmodel::WriteFieldText(table->RequireField(taskmodel::BbqField), period);
  taskmodel::WriteFieldText(table->RequireField(taskmodel::UnitIdField), code);
  taskmodel::WriteFieldText(table->RequireField(taskmodel::BtypeField), type);
  if (xbase::Field4 *total = table->FieldByName(taskmodel::TotalRowField))
    taskmodel::WriteFieldText(*total, "0");
  if (xbase::Field4 *unitName = table->FieldByName(taskmodel::UnitNameField))
    taskmodel::WriteFieldText(*unitName, name);
  if (xbase::Field4 *upid = parentCode.empty() ? nullptr : table->FieldByName(taskmodel::UpidField))
    taskmodel::WriteFieldText(*upid, parentCode);
  table->Post();
  return table->RecNo();
}

void CopyRecordFields(TRpDataset &target, TRpDataset &source) {
  taskmodel::CopyRecordFields(*target.Handle(), *source.Handle());
}

void AppendRecordCopy(TRpDataset &target, TRpDataset &source) {
  target.AppendStart(false, true);
  CopyRecordFields(target, source);
  target.Post();
}

void CopyKeyRecordsTo(std::string_view key, TRpDataset &target, TRpDataset &source) {
  const std::string k(key);
  for (bool found = source.Seek(k); found; found = source.SeekNext(k))
    AppendRecordCopy(target, source);
}

} // namespace units
