// Query by example: the ordered list of conditions a task tests against
// each unit's record. An item's condition is one of the special words that
// test the unit record itself, or a compiled condition that the formula
// engine evaluates on the item's report. Items are joined in list order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace taskmodel {

class IContextReport;

// Special conditions that test the unit record itself.
inline constexpr const char *QbeCheckTag = "CheckTag";
inline constexpr const char *QbeSecondCheckTag = "WCheckTag";
inline constexpr const char *QbeZeroRecordType = "BTYPE=0";
inline constexpr const char *QbeCheckQuery = "CHECKQBE";
// Special conditions the formula engine tests: a unit outside the tree (its
// parent no summary unit of the period), outside and inside the unit list.
inline constexpr const char *QbeOrphanUnit = "UPIDEXIST";
inline constexpr const char *QbeNotInUnitList = "USERLIST";
inline constexpr const char *QbeInUnitList = "INUSERLIST";

struct TQBEItem {
  IContextReport *Report = nullptr;
  // A compiled condition or a special word.
  std::string Condition;
  std::string SourceText;
  std::string CellName;
  std::string Title;
  // 1: joined with "and" to the items before it; else "or".
  std::uint8_t JoinByte = 1;
  // Whether the item takes part in the query.
  bool Execute = true;

  bool IsOr() const { return JoinByte != 1; }
  void SetOr(bool on) { JoinByte = on ? 0 : 1; }
};

class TQBECollections {
public:
  int Count() const { return static_cast<int>(items_.size()); }
  TQBEItem &ItemAt(int index) { return *items_.at(static_cast<std::size_t>(index)); }
  const TQBEItem &ItemAt(int index) const { return *items_.at(static_cast<std::size_t>(index)); }
  TQBEItem &Add();
  TQBEItem &Insert(int index);
  void Delete(int index);
  void Clear() { items_.clear(); }

private:
  std::vector<std::unique_ptr<TQBEItem>> items_;
};

} // namespace taskmodel
