// The records a report table's tag holds under one key prefix, read at once
// (the records in stretches, not one read each), and their fields' texts.
// A list or tree of a period's units reads tens of thousands of records;
// stepping through them with seeks costs a read per record.
#pragma once

#include <string>
#include <string_view>

#include "platform/xbase/index4.h"
#include "taskmodel/tables/rp_dataset.h"

namespace units {

class TPrefixRecords {
public:
  // The entries of the tag whose keys start with key, in the tag's order,
  // as Seek and SeekNext visit them.
  TPrefixRecords(taskmodel::TRpDataset &table, const std::string &tag, const std::string &key);

  size_t size() const { return records_.size(); }
  long RecNo(size_t i) const { return records_.recNos[i]; }
  std::string_view Key(size_t i) const { return records_.Key(i); }
  // The field's text as the table gives it, trimmed on both sides; empty
  // for no field. A character field is read from the image; any other
  // makes the record current, so the caller keeps the table's position.
  std::string Text(size_t i, xbase::Field4 *field) const;

private:
  taskmodel::TRpDataset &table_;
  xbase::TKeyedRecords records_;
};

} // namespace units
