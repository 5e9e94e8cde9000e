// The table component's tag calls: selection by name, scope and seeks on
// the production index of the open table.
#include "platform/rtl/exception.h"
#include "platform/rtl/system_path.h"
#include "platform/xbase/cb_table.h"

namespace xbase {

// The old name is read before the selection changes, so a caller can pass the result back to
// restore it. With no tag selected the result is empty, and passing that back selects record order
// again.
std::string TCBTable::SetTag(const std::string &name) {
  RequireActive();
  std::string previous = TagName();
  Index4 *index = data_->Index();
  if (name.empty()) {
    if (index)
      index->Select(nullptr);
    return previous;
  }
  Tag4 *tag = index ? index->Tag(name) : nullptr;
  // The error is set on the engine first so that Check raises it with this text; Select below is
  // then not reached with a null tag.
  if (!tag) {
    engine_->Error(e4tagName, "Tag name not found: " + name);
    Check(e4tagName);
  }
  Check(index->Select(tag));
  return previous;
}

// A closed table, a missing index and record order all give the same empty name.
std::string TCBTable::TagName() const {
  if (!data_ || !data_->Index() || !data_->Index()->Selected())
    return std::string();
  return data_->Index()->Selected()->Alias();
}

// The limits are set on the tag selected at this moment, so SetTag has to come first.
void TCBTable::SetScope(const std::string &low, const std::string &high) {
  RequireActive();
  Tag4 *tag = data_->Index() ? data_->Index()->Selected() : nullptr;
  if (!tag) {
    engine_->Error(e4tagName,
                   "No tag is selected for the scope: " + rtl::ShownSystemPath(TableName));
    Check(e4tagName);
  }
  tag->SetScope(low, high);
}

// Answers without raising when the table is closed, unlike SetScope.
std::pair<std::string, std::string> TCBTable::Scope() const {
  Tag4 *tag = data_ && data_->Index() ? data_->Index()->Selected() : nullptr;
  return tag ? tag->Scope() : std::pair<std::string, std::string>();
}

bool TCBTable::Seek(const std::string &key) {
  RequireActive();
  if (!data_->Index()) {
    engine_->Error(e4tagName,
                   "No tag is selected for the seek: " + rtl::ShownSystemPath(TableName));
    Check(e4tagName);
  }
  int rc = data_->Index()->Seek(key);
  Check(rc);
  // Only an exact r4success counts as found. Other codes that are not errors give false, so a miss
  // is not an exception.
  return rc == r4success;
}

// Meant to follow Seek with the same key: Seek("AB") finds the first match, then SeekNext("AB") is
// called until it answers false.
bool TCBTable::SeekNext(const std::string &key) {
  RequireActive();
  if (!data_->Index()) {
    engine_->Error(e4tagName,
                   "No tag is selected for the seek: " + rtl::ShownSystemPath(TableName));
    Check(e4tagName);
  }
  int rc = data_->Index()->SeekNext(key);
  Check(rc);
  return rc == r4success;
}

void TCBTable::RecordsByPrefix(const std::string &tag, const std::string &key, TKeyedRecords &out) {
  Check(data_->Index()->RecordsByPrefix(RequireTag(tag), key, out));
}

void TCBTable::RecordNumbersByPrefix(const std::string &tag, const std::string &key,
                                     TKeyedRecords &out) {
  Check(data_->Index()->RecordNumbersByPrefix(RequireTag(tag), key, out));
}

void TCBTable::RecordOrderByPrefix(const std::string &tag, const std::string &key,
                                   std::vector<long> &out) {
  Check(data_->Index()->RecordOrderByPrefix(RequireTag(tag), key, out));
}

// Takes no tag, since the records are named by number, but the call runs through the index, so a
// table without one raises e4index.
void TCBTable::RecordsByNumbers(const std::vector<long> &recNos, TKeyedRecords &out) {
  RequireActive();
  if (!data_->Index()) {
    engine_->Error(e4index, "The table has no index: " + rtl::ShownSystemPath(TableName));
    Check(e4index);
  }
  Check(data_->Index()->RecordsByNumbers(recNos, out));
}

// Looks the tag up without selecting it, so the prefix reads leave the current selection as it
// was. The reference belongs to the open table's index and must not be kept past Close.
Tag4 &TCBTable::RequireTag(const std::string &tag) {
  RequireActive();
  Tag4 *found = data_->Index() ? data_->Index()->Tag(tag) : nullptr;
  if (!found) {
    engine_->Error(e4tagName, "Tag name not found: " + tag);
    Check(e4tagName);
  }
  return *found;
}

} // namespace xbase
