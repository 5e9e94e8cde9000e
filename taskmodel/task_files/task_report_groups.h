// Report groups of a task and their query options, in the stream form the
// task parameter file carries them.
//
// A group is its name followed by four option blocks in the fixed order of
// the report kinds 2, 5, 3 and 4 (fixed statistics, floating tables, list
// queries, horizontal lists). An option block is FromBBQ, ToBBQ (strings),
// the current-period byte, the filter's source and compiled texts
// (strings); the list-query options of kinds 3 and 4 add the query-type
// byte. Nothing else is stored: the list marker, kind and owner of an
// option come from the group that creates it. Bytes read are kept as they
// are, so a group read and written back gives the same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/streams.h"
#include "taskmodel/model/model_stream.h"
#include "taskmodel/task_files/kept_list.h"

namespace taskmodel {

class TTask;
class TRpfGroup;

// The name every task has a group of, made when the task file holds none.
inline constexpr const char *DefaultReportGroupName = "分析报表";

class TQueryOption {
public:
  TQueryOption(TRpfGroup *group, std::uint8_t kind, bool isList)
      : ListMarker(isList ? 1 : 0), Group(group), Kind(kind) {}
  virtual ~TQueryOption() = default;
  TQueryOption(const TQueryOption &) = delete;
  TQueryOption &operator=(const TQueryOption &) = delete;

  virtual void WriteToStream(rtl::TStream &stream) const;
  virtual void ReadFromStream(rtl::TStream &stream);

  bool UsesCurrentBbq() const { return CurrentBBQ != 0; }

  std::uint8_t ListMarker; // 0 query option, 1 list-query option
  std::string FromBBQ;
  std::string ToBBQ;
  std::uint8_t CurrentBBQ = 1; // non-zero: the current period replaces the range
  TExp Filter;
  TTask *Task = nullptr;
  TRpfGroup *Group;
  std::uint8_t Kind; // report kind 2..5
};

// The option as a property text (property_text.h) for the dialogs that
// edit it: FromBBQ, ToBBQ, CurrentBBQ, Filter and a list option's
// QueryType, each left out while it holds the empty text, false or 0.
// Reading sets every field, a missing one to that value.
std::string QueryOptionText(const TQueryOption &option);
void LoadQueryOptionText(TQueryOption &option, std::string text);

class TListQueryOption : public TQueryOption {
public:
  TListQueryOption(TRpfGroup *group, std::uint8_t kind) : TQueryOption(group, kind, true) {}

  void WriteToStream(rtl::TStream &stream) const override;
  void ReadFromStream(rtl::TStream &stream) override;

  std::uint8_t QueryType = 0;
};

class TRpfGroup {
public:
  explicit TRpfGroup(std::string name = std::string());
  TRpfGroup(const TRpfGroup &) = delete;
  TRpfGroup &operator=(const TRpfGroup &) = delete;

  void SaveToStream(rtl::TStream &stream) const;
  // Reads the name and the four options; on a short stream raises the
  // stream's error and the group is not to be used.
  void LoadFromStream(rtl::TStream &stream);

  // The option of a report kind; nullptr for kinds without one (0, 1, 6...).
  TQueryOption *Option(int kind) const;

  TTask *Task = nullptr;
  std::string Name;

private:
  // The four options live in the group itself (one allocation per group,
  // not five); the group is never copied or moved, so their back pointers
  // hold.
  TQueryOption queryOption2_{this, 2, false};
  TListQueryOption listOption3_{this, 3};
  TListQueryOption listOption4_{this, 4};
  TQueryOption queryOption5_{this, 5, false};
  // Index = report kind; 0 and 1 stay empty.
  std::array<TQueryOption *, 6> options_{nullptr,       nullptr,       &queryOption2_,
                                         &listOption3_, &listOption4_, &queryOption5_};
};

// The smallest number of bytes a stored group takes (its name and four
// options all empty), so that a count read from a file can be checked
// against what remains before anything is made.
inline constexpr int MinStoredGroupBytes = 1 + 2 * 5 + 2 * 6;

using TRpfGroupList = std::vector<std::unique_ptr<TRpfGroup>>;
// A task's groups, made on first use.
using TReportGroupList = TKeptList<std::unique_ptr<TRpfGroup>>;

// The count and the groups.
void WriteRpfGroups(rtl::TStream &stream, const TRpfGroupList &groups);
// Reads the count and the groups, binding each to the task; appends to the
// list. A count that the rest of the stream cannot hold raises EReadError.
void ReadRpfGroups(rtl::TStream &stream, TTask *task, TRpfGroupList &groups);
// Checks the count and the groups as ReadRpfGroups does, raising the same
// errors, and keeps their bytes in the list to be made on first use.
void KeepRpfGroups(rtl::TStream &stream, TTask *task, TReportGroupList &groups);

} // namespace taskmodel
