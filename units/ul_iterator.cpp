#include "units/list/ul_iterator.h"

#include "platform/rtl/text_case.h"
#include "units/records/data_module.h"
#include "units/record_helpers.h"
#include "units/list/user_list.h"

namespace units {

TUlIterator::TUlIterator(const std::string &fileName) : table_(dm().CBEngine1) {
  table_.TableName = fileName;
  table_.Open();
}

TUlIterator::~TUlIterator() {
  // Closing a table only read cannot lose anything; nothing to report.
  try {
    table_.Close();
  } catch (...) {
  }
}

bool TUlIterator::First() {
  table_.SetTag("");
  table_.First();
  return !table_.Eof();
}

bool TUlIterator::Next() {
  return table_.Next();
}

bool TUlIterator::FindChildren(std::string_view parentCode) {
  table_.SetTag(UserListUpidTag);
  // The whole width of the parent field: a shorter key would also find
  // the children of longer codes that begin with it.
  const xbase::Field4 *upid = table_.Handle()->Field("Upid");
  const int width = upid ? upid->len : 20;
  childKey_.clear();
  if (static_cast<int>(parentCode.size()) > width)
    return false;
  childKey_ = PadToWidth(parentCode, width);
  return table_.Seek(childKey_);
}

bool TUlIterator::NextChild() {
  return !childKey_.empty() && table_.SeekNext(childKey_);
}

std::string TUlIterator::GetField(std::string_view name) const {
  if (!table_.Active() || table_.Eof() || !table_.FieldByName(name))
    return {};
  return rtl::TrimRight(table_.GetFieldText(name));
}

long TUlIterator::RecordCount() const {
  return table_.RecordCount();
}

} // namespace units
