/*
 * Appends records to a table in two ways: a unit record built from its key values, or a copy of
 * another table's current record. Both open an append, fill the fields and finish with Post,
 * except that StartUnitRecord leaves the Post to its caller.
 */
#include "units/records/record_appends.h"

#include "taskmodel/context/task_context.h"
#include "taskmodel/model/report_table_fields.h"
#include "taskmodel/tables/report_table.h"

namespace units {

TUnitRecordFields FindUnitRecordFields(TRpDataset &table) {
  TUnitRecordFields fields;
  fields.period = &table.RequireField(taskmodel::BbqField);
  fields.code = &table.RequireField(taskmodel::UnitIdField);
  fields.type = &table.RequireField(taskmodel::BtypeField);
  fields.total = table.FieldByName(taskmodel::TotalRowField);
  fields.name = table.FieldByName(taskmodel::UnitNameField);
  fields.parent = table.FieldByName(taskmodel::UpidField);
  return fields;
}

void StartUnitRecord(TRpDataset &table, const TUnitRecordFields &fields, std::string_view period,
                     std::string_view code, std::string_view type, std::string_view name,
                     std::string_view parentCode) {
  table.AppendNullStart();
  taskmodel::WriteFieldText(*fields.period, period);
  taskmodel::WriteFieldText(*fields.code, code);
  taskmodel::WriteFieldText(*fields.type, type);
  if (fields.total)
    taskmodel::WriteFieldText(*fields.total, "0");
  if (fields.name)
    taskmodel::WriteFieldText(*fields.name, name);
  // An empty parent code is not written, so the column stays null instead of being given an empty
  // text.
  if (fields.parent && !parentCode.empty())
    taskmodel::WriteFieldText(*fields.parent, parentCode);
}

long AppendUnitRecord(TRpDataset *table, std::string_view period, std::string_view code,
                      std::string_view type, std::string_view name, std::string_view parentCode) {
  if (!table)
    return -1;
  // The fields are looked up anew on each call; for many records, find them once and use
  // StartUnitRecord.
  StartUnitRecord(*table, FindUnitRecordFields(*table), period, code, type, name, parentCode);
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
  // Each copy is posted before the source moves on, because the copy reads the source's current
  // values.
  for (bool found = source.Seek(k); found; found = source.SeekNext(k))
    AppendRecordCopy(target, source);
}

} // namespace units
