// TUlIterator: a walker over a unit-list file (user_list.h), all its
// records in record order or the children of one parent code, reading the
// fields of the record it stands on. The exchange side uses it to collect
// the e-mail addresses of lower units.
//
// Life cycle: made on a file, which it opens (a failed opening raises and
// leaves nothing open); First/Next or FindChildren/NextChild; destruction
// closes the table.
#pragma once

#include <string>
#include <string_view>

#include "taskmodel/tables/rp_dataset.h"

namespace units {

class TUlIterator {
public:
  explicit TUlIterator(const std::string &fileName);
  ~TUlIterator();
  TUlIterator(const TUlIterator &) = delete;
  TUlIterator &operator=(const TUlIterator &) = delete;

  // True while a record is reached.
  bool First();
  bool Next();
  // The children of a parent code in I_UPID order; the parent is matched
  // exactly, whatever the width of the table's code field.
  bool FindChildren(std::string_view parentCode);
  bool NextChild();
  std::string GetEmail() const { return GetField("eMail"); }
  // The named field of the current record, blanks on the right removed;
  // empty for a field the table lacks.
  std::string GetField(std::string_view name) const;
  long RecordCount() const;

private:
  taskmodel::TRpDataset table_;
  std::string childKey_;
};

} // namespace units
