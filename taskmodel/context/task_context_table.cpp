/*
 * Gives the task context its view of one table: FieldText, RecNo and First rest on OnRecord, so a
 * closed table or one past its last record reads as empty text, record 0 or false.
 */
#include "taskmodel/context/task_context_table.h"

#include "common/tables/xbase_field_read.h"
#include "common/tables/xbase_field_write.h"
#include "taskmodel/model/report_table_fields.h"

namespace taskmodel {

bool TCBUnitTable::OnRecord() const {
  return table_.Active() && !table_.Eof() && table_.RecNo() >= 1;
}

bool TCBUnitTable::HasField(std::string_view name) const {
  return table_.Active() && table_.FieldByName(name) != nullptr;
}

std::string TCBUnitTable::FieldText(std::string_view name) const {
  return OnRecord() ? common::FieldToText(table_.FieldByName(name)) : std::string();
}

void TCBUnitTable::SetFieldText(std::string_view name, std::string_view value) {
  WriteFieldText(table_, name, value);
}

void TCBUnitTable::Post() {
  table_.Post();
  table_.Flush();
}

long TCBUnitTable::RecNo() const {
  return OnRecord() ? table_.RecNo() : 0;
}

bool TCBUnitTable::GotoRecNo(long recNo) {
  // Numbers out of range are refused before the table moves, so such a call leaves the current
  // record alone.
  if (recNo < 1 || recNo > table_.RecordCount())
    return false;
  table_.GotoBookmark(recNo);
  return table_.RecNo() == recNo;
}

bool TCBUnitTable::First() {
  table_.First();
  return OnRecord() && table_.IsValidRecord();
}

} // namespace taskmodel
