// The unit-table view of the task context over an open xBase table: the
// context's reads and writes of the current record, seeks on the selected
// tag and record walks go to the table component. The table stays the
// caller's; it must be open for as long as the view is used.
#pragma once

#include "platform/xbase/cb_table.h"
#include "taskmodel/context/task_context_model.h"

namespace taskmodel {

class TCBUnitTable : public IUnitTable {
public:
  explicit TCBUnitTable(xbase::TCBTable &table) : table_(table) {}

  bool HasField(std::string_view name) const override;
  std::string FieldText(std::string_view name) const override;
  // Character fields are cut at a character boundary to the field's width.
  void SetFieldText(std::string_view name, std::string_view value) override;
  // Ends an append and writes the current record's changes.
  void Post() override;
  long RecNo() const override;
  bool GotoRecNo(long recNo) override;
  std::string SetTag(const std::string &name) override { return table_.SetTag(name); }
  std::string TagName() const override { return table_.TagName(); }
  bool Seek(std::string_view key) override { return table_.Seek(std::string(key)); }
  bool SeekNext(std::string_view key) override { return table_.SeekNext(std::string(key)); }
  bool First() override;
  bool Next() override { return table_.Next(); }

private:
  bool OnRecord() const;

  xbase::TCBTable &table_;
};

} // namespace taskmodel
