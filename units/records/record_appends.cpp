#include "units/records/record_appends.h"

#include "taskmodel/context/task_context.h"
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
  table->SetFieldText(taskmodel::BbqField, period);
  table->SetFieldText(taskmodel::UnitIdField, code);
  table->SetFieldText(taskmodel::BtypeField, type);
  if (table->FieldByName(taskmodel::TotalRowField))
    table->SetFieldText(taskmodel::TotalRowField, "0");
  if (table->FieldByName(taskmodel::UnitNameField))
    table->SetFieldText(taskmodel::UnitNameField, name);
  if (!parentCode.empty() && table->FieldByName(taskmodel::UpidField))
    table->SetFieldText(taskmodel::UpidField, parentCode);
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
